/*
 * Walks Qt's accessibility interfaces from a window down and flattens them into a pre-order vector
 * of AccessibleNode, where each node keeps its depth and the index of its parent in that vector.
 * The queries scan this vector. Children are the nodes whose parent index matches, and a subtree
 * is the run of following nodes with greater depth. missingTexts goes back to the Quick item tree
 * and looks for each visible text in the name, description or value of nodes on or under the items
 * around it. Returned node pointers point into the tree's own vector, so they live only as long as
 * it does.
 */
#include "accessibility_tree.h"

#include <functional>

#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace tallowick::test {

namespace {

QString normalized(QString text) {
    return text.replace(QChar::LineSeparator, u' ').simplified();
}

// What a text item reads: its whole text, without the markup of styled text.
QString shownText(const QQuickItem* item) {
    // Markup is stripped only when the text holds '<' and the item is not set to plain text, so a
    // plain-text item showing "a < b" keeps its text as is.
    QString text = item->property("text").toString();
    if (text.contains(u'<') && item->property("textFormat").toInt() != 0 /* PlainText */)
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    return normalized(text);
}

// Items that put a text on screen: text items and the painted figures. Icon
// glyphs are pictures, named by the control they sit in.
bool showsText(const QQuickItem* item) {
    if (item->inherits("QQuickText")) {
        const QFont font = item->property("font").value<QFont>();
        // The family is compared exactly, and any other font on a text item counts as shown text.
        return font.family() != QLatin1String("Material Icons");
    }
    return item->inherits("tallowick::ui::FireNumber");
}

// Pre-order: a node is appended before its children, so a parent's index is always lower than its
// children's and its subtree is the contiguous run after it. Null or invalid interfaces are
// skipped with everything below them, and nodes deeper than 200 are dropped.
void collect(QAccessibleInterface* iface, int depth, int parent, std::vector<AccessibleNode>& out) {
    if (!iface || !iface->isValid() || depth > 200)
        return;
    AccessibleNode node;
    node.role = iface->role();
    node.name = iface->text(QAccessible::Name);
    node.description = iface->text(QAccessible::Description);
    node.value = iface->text(QAccessible::Value);
    node.state = iface->state();
    node.depth = depth;
    node.parent = parent;
    node.object = iface->object();
    // Actionable when the interface lists at least one action or the node is focusable. The role
    // check below may then narrow this back to focusable alone.
    if (QAccessibleActionInterface* actions = iface->actionInterface())
        node.actionable = !actions->actionNames().isEmpty();
    node.actionable = node.actionable || node.state.focusable;
    // Static texts and the window itself carry no action of their own.
    if (node.role == QAccessible::StaticText || node.role == QAccessible::Window)
        node.actionable = node.state.focusable;
    // The index is taken before push_back, so it is this node's own position, which its children
    // receive as their parent.
    const int index = static_cast<int>(out.size());
    out.push_back(node);
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), depth + 1, index, out);
}

} // namespace

bool AccessibleNode::isText() const {
    return role == QAccessible::StaticText || role == QAccessible::Heading || role == QAccessible::Paragraph;
}

QString roleName(QAccessible::Role role) {
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    // A role value without a key in the meta-enum prints as hex digits, e.g. 0x1234 gives "1234".
    return key ? QString::fromLatin1(key) : QString::number(role, 16);
}

void setAccessibilityActive(bool active) {
    // Goes through Qt's private platform integration. When the platform offers no accessibility
    // object, the call does nothing.
    if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->setActive(active);
}

AccessibleTree AccessibleTree::of(QQuickWindow* window) {
    AccessibleTree tree;
    // The window becomes node 0 with depth 0 and parent -1. If it has no accessible interface, the
    // tree stays empty.
    collect(QAccessible::queryAccessibleInterface(window), 0, -1, tree.nodes_);
    return tree;
}

// A name of only whitespace counts as unnamed. Whether a node is skipped depends on the node's own
// invisible state, not on the item's visibility.
std::vector<const AccessibleNode*> AccessibleTree::unnamedControls() const {
    std::vector<const AccessibleNode*> found;
    for (const AccessibleNode& n : nodes_)
        // What is not shown is not presented: hidden parts of a shown page stay in the tree as invisible.
        if (n.actionable && !n.state.invisible && n.name.trimmed().isEmpty())
            found.push_back(&n);
    return found;
}

QStringList AccessibleTree::missingTexts(QQuickWindow* window) const {
    QStringList missing;
    // An invisible or fully transparent item is skipped together with its whole subtree.
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible() || item->opacity() <= 0)
            return;
        if (showsText(item)) {
            const QString text = shownText(item);
            // Held by the text's own node, or by a node inside the smallest item around the
            // text (a label read as a control's name), up to the first item with a node.
            bool held = text.isEmpty();
            // Climbs from the text item: at each level, any node on that item or under it whose
            // joined name, description and value contains the text holds it. Example: a label
            // "Save" with no node of its own, inside a button named "Save changes", is held at the
            // button's level because containment is by substring. The climb stops after the first
            // level whose item has its own node.
            for (QQuickItem* up = item; up && !held; up = up->parentItem()) {
                for (const AccessibleNode& n : nodes_) {
                    auto* other = qobject_cast<QQuickItem*>(n.object.data());
                    if (other && (other == up || up->isAncestorOf(other)) &&
                        normalized(n.name + u' ' + n.description + u' ' + n.value).contains(text))
                        held = true;
                }
                if (nodeOf(up))
                    break;
            }
            // Reported as the text followed by the class names of the item and its parent in
            // brackets, e.g. "Total (QQuickText QQuickRow)".
            if (!held)
                missing << text + QStringLiteral(" (%1 %2)")
                                      .arg(QString::fromLatin1(item->metaObject()->className()),
                                           item->parentItem()
                                               ? QString::fromLatin1(
                                                     item->parentItem()->metaObject()->className())
                                               : QString());
        }
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(window->contentItem());
    return missing;
}

// Each offence appends the name once, so a name can appear several times in the result.
QStringList AccessibleTree::repeatedTexts() const {
    QStringList repeated;
    for (int i = 0; i < count(); ++i) {
        const AccessibleNode& n = nodes_[i];
        if (!n.actionable || n.isText() || n.name.isEmpty())
            continue;
        // A drop-down's value field says the value shown, as its name and as its value.
        const bool valueOfList = n.parent >= 0 && nodes_[n.parent].role == QAccessible::ComboBox;
        if (n.description == n.name || (n.value == n.name && !valueOfList))
            repeated << n.name;
        // A page, pane or dialog holds its title as a text: only a control's own parts may not repeat it.
        static const QList<QAccessible::Role> containers{QAccessible::PageTab,  QAccessible::Pane,
                                                         QAccessible::Dialog,   QAccessible::Window,
                                                         QAccessible::Grouping, QAccessible::PageTabList};
        if (containers.contains(n.role) && !childrenOf(&n).empty())
            continue;
        // Nodes after i with greater depth are exactly i's subtree, because the walk is pre-order.
        for (int j = i + 1; j < count() && nodes_[j].depth > n.depth; ++j)
            if (nodes_[j].name == n.name)
                repeated << n.name;
    }
    return repeated;
}

std::vector<const AccessibleNode*> AccessibleTree::withRole(QAccessible::Role role) const {
    std::vector<const AccessibleNode*> found;
    for (const AccessibleNode& n : nodes_)
        if (n.role == role)
            found.push_back(&n);
    return found;
}

const AccessibleNode* AccessibleTree::named(const QString& name) const {
    for (const AccessibleNode& n : nodes_)
        if (n.name == name)
            return &n;
    return nullptr;
}

const AccessibleNode* AccessibleTree::nodeOf(const QObject* object) const {
    for (const AccessibleNode& n : nodes_)
        if (n.object == object)
            return &n;
    return nullptr;
}

// node must point into this tree's vector, because its index is recovered by pointer subtraction.
std::vector<const AccessibleNode*> AccessibleTree::childrenOf(const AccessibleNode* node) const {
    std::vector<const AccessibleNode*> found;
    const int index = static_cast<int>(node - nodes_.data());
    for (const AccessibleNode& n : nodes_)
        if (n.parent == index)
            found.push_back(&n);
    return found;
}

QString AccessibleTree::allText() const {
    QStringList parts;
    for (const AccessibleNode& n : nodes_)
        parts << n.name << n.description << n.value;
    // Empty descriptions or values leave double spaces in the join, which normalized() collapses.
    return normalized(parts.join(u' '));
}

QString AccessibleTree::dump() const {
    QString out;
    for (const AccessibleNode& n : nodes_) {
        // Indents two spaces per depth level and cuts each text to 120 characters. Checked or
        // unchecked is printed only for checkable nodes.
        QString line = QString(n.depth * 2, u' ') + roleName(n.role);
        line += QStringLiteral(" \"%1\"").arg(n.name.left(120));
        if (!n.description.isEmpty())
            line += QStringLiteral(" desc=\"%1\"").arg(n.description.left(120));
        if (!n.value.isEmpty())
            line += QStringLiteral(" value=\"%1\"").arg(n.value.left(120));
        if (n.state.focusable)
            line += QStringLiteral(" focusable");
        if (n.actionable)
            line += QStringLiteral(" actionable");
        if (n.state.checkable)
            line += n.state.checked ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
        if (n.state.selected)
            line += QStringLiteral(" selected");
        if (n.state.invisible)
            line += QStringLiteral(" invisible");
        out += line + u'\n';
    }
    return out;
}

} // namespace tallowick::test
