/*
 * Reads and assigns keyboard access keys, the "&" markers in captions, with "&&" standing for a
 * plain ampersand. assignAccessKeys first collects the keys already held by buttons, group boxes,
 * tab bars and buddy labels under a root. It then gives each buddy label that has no key, or a
 * main-menu key, the best letter of its caption that is free. A letter counts as taken when a
 * control that can be on screen with the label holds it. pagesOf and shownTogether decide this by
 * comparing the stack pages each widget sits on.
 */
#include "ui/framework/accesskeys.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QStackedWidget>
#include <QTabBar>

namespace {

// The pages (of tab widgets and other stacks) a widget sits on, innermost first.
QList<QPair<const QWidget *, const QWidget *>> pagesOf(const QWidget *w)
{
    QList<QPair<const QWidget *, const QWidget *>> pages;
    // Walks up the parent chain, and for every QStackedWidget ancestor records the direct child
    // through which it was reached, which is the page holding w.
    for (const QWidget *child = w, *parent = w->parentWidget(); parent;
         child = parent, parent = parent->parentWidget())
        if (qobject_cast<const QStackedWidget *>(parent))
            pages.emplaceBack(parent, child);
    return pages;
}

// False when the two sit on different pages of one stack.
bool shownTogether(const QWidget *a, const QWidget *b)
{
    const auto pagesA = pagesOf(a);
    const auto pagesB = pagesOf(b);
    // Example: a under page P1 and b under page P2 of the same stack S gives false. Sharing only
    // an outer page, or sharing no stack at all, keeps them together.
    for (const auto &[stack, page] : pagesA)
        for (const auto &[otherStack, otherPage] : pagesB)
            if (stack == otherStack && page != otherPage)
                return false;
    return true;
}

// A widget with the key it holds; the key may be null, since buttons, group boxes and tabs are
// recorded even without a marker.
struct Keyed
{
    const QWidget *widget;
    QChar key;
};

// Positions in a caption (without a marker) to try, best first.
QList<int> candidatePositions(const QString &text)
{
    QList<int> initials;
    QList<int> letters;
    QList<int> digits;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only ASCII letters count; an initial is a letter at the start or after a character that
        // is neither letter nor digit. Example: "Song title 2" gives 0, 5, then 1, 2, 3, 6, 7, 8,
        // 9, then 11.
        if (c.isLetter() && c.unicode() < 128) {
            const bool initial = i == 0 || !text.at(i - 1).isLetterOrNumber();
            (initial ? initials : letters).append(i);
        } else if (c.isDigit()) {
            digits.append(i);
        }
    }
    return initials + letters + digits;
}

} // namespace

QString mainMenuTitle(MainMenu menu)
{
    switch (menu) {
    case MainMenu::File:
        return QStringLiteral("&File");
    case MainMenu::Edit:
        return QStringLiteral("&Edit");
    case MainMenu::View:
        return QStringLiteral("&View");
    case MainMenu::Reports:
        return QStringLiteral("&Reports");
    case MainMenu::Setup:
        return QStringLiteral("&Setup");
    case MainMenu::Window:
        return QStringLiteral("&Window");
    case MainMenu::Help:
        return QStringLiteral("&Help");
    }
    // Reached only by a value outside the enum, which gets an empty title.
    return QString();
}

QString mainMenuAccessKeys()
{
    QString keys;
    for (MainMenu m : { MainMenu::File, MainMenu::Edit, MainMenu::View, MainMenu::Reports, MainMenu::Setup,
             MainMenu::Window, MainMenu::Help })
        keys.append(accessKey(mainMenuTitle(m)));
    return keys;
}

QChar accessKey(const QString &caption)
{
    // The loop stops one short of the end, so a trailing lone '&' gives no key. A "&&" pair is
    // stepped over as a whole: "Tom && &Jerry" gives 'J'.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return QChar();
}

QString withoutAccessKey(const QString &caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        // A trailing '&' has no character after it and stays as text; "Rock &&&Roll" reads "Rock
        // &Roll".
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size()) {
            if (caption.at(i + 1) == QLatin1Char('&'))
                plain.append(caption.at(++i));
            continue;
        }
        plain.append(caption.at(i));
    }
    return plain;
}

void assignAccessKeys(QWidget *root)
{
    const QString reserved = mainMenuAccessKeys();
    QList<Keyed> taken;
    QList<QLabel *> pending;
    // findChildren searches all descendants, not only direct children.
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // Labels without a buddy have nothing to focus, and rich-text labels are left as
            // written.
            if (!label->buddy() || label->textFormat() == Qt::RichText)
                continue;
            const QChar key = accessKey(label->text());
            if (key.isNull() || reserved.contains(key))
                pending.append(label);
            else
                taken.append({ label, key });
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            taken.append({ button, accessKey(button->text()) });
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            taken.append({ group, accessKey(group->title()) });
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                taken.append({ tabs, accessKey(tabs->tabText(i)) });
        }
    }
    // Pending labels are handled in findChildren order, and each choice joins taken, so a later
    // label avoids keys given to earlier ones.
    for (QLabel *label : std::as_const(pending)) {
        const QString text = withoutAccessKey(label->text());
        // Keep "&&" a plain ampersand when the caption is written back.
        QString escaped = text;
        escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QList<QChar> near;
        for (const Keyed &k : std::as_const(taken))
            if (!k.key.isNull() && shownTogether(k.widget, label))
                near.append(k.key);
        // chosen is the first candidate that is neither reserved nor near; fallback is the first
        // one that is only not reserved. Example: "Song title" with 'T' near: 'S' is reserved
        // (Setup), 't' becomes the fallback, and 'o' is chosen, giving "S&ong title".
        int chosen = -1;
        int fallback = -1;
        for (int at : candidatePositions(text)) {
            const QChar key = text.at(at).toUpper();
            if (reserved.contains(key))
                continue;
            if (fallback < 0)
                fallback = at;
            if (!near.contains(key)) {
                chosen = at;
                break;
            }
        }
        if (chosen < 0)
            chosen = fallback;
        // No usable letter: the caption is written back without any marker, so a reserved marker
        // it had is dropped.
        if (chosen < 0) {
            label->setText(escaped);
            continue;
        }
        // The position in the escaped caption: every '&' before it doubled.
        const int escapedAt = chosen + text.left(chosen).count(QLatin1Char('&'));
        label->setText(escaped.left(escapedAt) + QLatin1Char('&') + escaped.mid(escapedAt));
        taken.append({ label, text.at(chosen).toUpper() });
    }
}
