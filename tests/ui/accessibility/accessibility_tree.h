#pragma once
// The accessibility tree that Qt hands to AT-SPI, read in the process from a
// window down, with the checks a screen reader's user depends on.

#include <vector>

#include <QAccessible>
#include <QPointer>
#include <QString>
#include <QStringList>

class QQuickWindow;
class QObject;

namespace tallowick::test {

struct AccessibleNode {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QString value;
    QAccessible::State state;
    int depth = 0;
    int parent = -1; // index in the tree, -1 for the window
    QPointer<QObject> object;
    bool actionable = false; // has an action or takes the focus

    bool isText() const;
};

class AccessibleTree {
  public:
    // Reads the tree from the window down.
    static AccessibleTree of(QQuickWindow* window);

    const std::vector<AccessibleNode>& nodes() const { return nodes_; }
    int count() const { return static_cast<int>(nodes_.size()); }

    // Focusable or actionable nodes without a name.
    std::vector<const AccessibleNode*> unnamedControls() const;
    // Visible texts of the window (what the eye reads) that no node carries:
    // neither the text's own node nor the nearest node above it holds it.
    QStringList missingTexts(QQuickWindow* window) const;
    // Controls whose name is said twice: again as their description or value,
    // or by a node inside them.
    QStringList repeatedTexts() const;
    // Nodes of a role, in tree order.
    std::vector<const AccessibleNode*> withRole(QAccessible::Role role) const;
    const AccessibleNode* named(const QString& name) const;
    const AccessibleNode* nodeOf(const QObject* object) const;
    // The node's children in the tree.
    std::vector<const AccessibleNode*> childrenOf(const AccessibleNode* node) const;
    // Every name in the tree, descriptions and values included.
    QString allText() const;

    // One line per node: role, name, description, value and the states that matter.
    QString dump() const;

  private:
    std::vector<AccessibleNode> nodes_;
};

QString roleName(QAccessible::Role role);

// Switches the platform's accessibility on or off, as a screen reader that
// starts or stops does: controls name themselves only while it is on.
void setAccessibilityActive(bool active);

} // namespace tallowick::test
