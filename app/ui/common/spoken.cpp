/*
 * Builds screen-reader names: spokenText cuts a long text, and spokenRow joins the texts that are
 * not blank.
 */
#include "ui/common/spoken.h"

namespace tallowick::ui {

QString spokenText(const QString& text) {
    if (text.size() <= spokenTextLimit)
        return text;
    qsizetype cut = spokenTextLimit;
    // A pair of surrogates stays whole or goes.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    // For example, 301 characters keep the first 300, or 299 when the 300th is a high surrogate,
    // and then the ellipsis.
    return text.left(cut) + QChar(0x2026);
}

QString spokenRow(std::initializer_list<QString> texts) {
    QString row;
    for (const QString& text : texts) {
        if (text.trimmed().isEmpty())
            continue;
        if (!row.isEmpty())
            row += QStringLiteral(", ");
        row += text;
    }
    return row;
}

} // namespace tallowick::ui
