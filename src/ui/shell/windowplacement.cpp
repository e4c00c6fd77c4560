/*
 * Stores one window's placement as text values in the per-user settings and applies them back.
 * save writes the normal rectangle, show state, pixel density and a flag, each position both
 * plainly and under the current screen-size suffix; restore prefers the suffixed values and gives
 * up when the stored density differs. The close filter and the destructor save on their own, and
 * m_saved stops them saving twice.
 */
#include "ui/shell/windowplacement.h"

#include "core/shell/appglobals.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QWidget>

QSettings userStore() { return QSettings(QStringLiteral("Orvando Technologies"), QStringLiteral("Cantora")); }

namespace {

// Strips the registry key prefix, ignoring case, and turns backslashes into slashes so the
// settings nest groups: with registry key "R\" the key "r\Forms\Main" gives "Forms/Main".
QString groupFor(QString key)
{
    const QString root = appGlobals().registryKey;
    if (!root.isEmpty() && key.startsWith(root, Qt::CaseInsensitive))
        key = key.mid(root.size());
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key;
}

// "a,b,c,d" to four numbers; empty when the text does not hold four.
QList<int> fourNumbers(const QString &text)
{
    // "10, 20,30,40" gives 10, 20, 30, 40; "1,2,3" or "1,x,3,4" gives an empty list.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    QList<int> out;
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.trimmed().toInt(&ok);
        if (!ok)
            return {};
        out.append(v);
    }
    return out;
}

QString joinFour(int a, int b, int c, int d)
{
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

} // namespace

TWindowPlacement::TWindowPlacement(QWidget *window, const QString &key)
    : QObject(window)
    , m_window(window)
    , m_key(groupFor(key))
{
    window->installEventFilter(this);
}

TWindowPlacement::~TWindowPlacement()
{
    // The window is being destroyed (the keeper is its child) or the keeper
    // is removed; either way this is the last chance to save.
    if (m_active && !m_saved && m_window)
        save();
}

int TWindowPlacement::pixelsPerInch() const
{
    const QScreen *screen = m_window && m_window->screen() ? m_window->screen() : nullptr;
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

QString TWindowPlacement::screenSuffix() const
{
    const QScreen *screen = m_window && m_window->screen() ? m_window->screen() : nullptr;
    const QSize size = screen ? screen->size() : QSize(0, 0);
    return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

void TWindowPlacement::save()
{
    if (!m_window)
        return;
    QWidget *target = m_window;
    const Qt::WindowStates state = target->windowState();
    const bool minimized = state.testFlag(Qt::WindowMinimized);
    const bool isMdiChild = qobject_cast<QMdiSubWindow *>(target) != nullptr;
    int flags = 0;
    // Flag 1 is set only for a minimized MDI sub-window.
    if (minimized && isMdiChild)
        flags |= 1;
    const int showCmd = minimized ? 2 : state.testFlag(Qt::WindowMaximized) ? 3 : 1;
    // Child widgets such as MDI sub-windows have an empty normal geometry, so their current
    // geometry is used.
    const QRect normal = target->isWindow() ? target->normalGeometry() : target->geometry();
    const QRect rect = normal.isValid() ? normal : target->geometry();
    const QString normPos
        = joinFour(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
    const QString minMaxPos = joinFour(-1, -1, -1, -1);
    const QString suffix = screenSuffix();

    QSettings store = userStore();
    store.beginGroup(m_key);
    store.setValue(QStringLiteral("Flags"), QString::number(flags));
    store.setValue(QStringLiteral("ShowCmd"), QString::number(showCmd));
    store.setValue(QStringLiteral("PixelsPerInch"), QString::number(pixelsPerInch()));
    store.setValue(QStringLiteral("MinMaxPos"), minMaxPos);
    store.setValue(QStringLiteral("MinMaxPos") + suffix, minMaxPos);
    store.setValue(QStringLiteral("NormPos"), normPos);
    store.setValue(QStringLiteral("NormPos") + suffix, normPos);
    store.endGroup();
    store.sync();
    m_saved = true;
}

bool TWindowPlacement::restore()
{
    if (!m_window)
        return false;
    QSettings store = userStore();
    store.beginGroup(m_key);
    const QString suffix = screenSuffix();
    auto valueFor = [&](const QString &name) {
        QString v = store.value(name + suffix).toString();
        // The suffixed value wins; the plain one is the fallback for a screen size not seen
        // before.
        if (v.isEmpty())
            v = store.value(name).toString();
        return v;
    };
    const QList<int> minMax = fourNumbers(valueFor(QStringLiteral("MinMaxPos")));
    const QList<int> norm = fourNumbers(valueFor(QStringLiteral("NormPos")));
    bool ok = false;
    int storedPpi = store.value(QStringLiteral("PixelsPerInch")).toString().toInt(&ok);
    // A missing density counts as the current one, so it never blocks restoring.
    if (!ok)
        storedPpi = pixelsPerInch();
    int showCmd = store.value(QStringLiteral("ShowCmd")).toString().toInt(&ok);
    if (!ok)
        showCmd = 1;
    store.endGroup();

    // Stored 96 with 144 now gives false and leaves the window as it was.
    if ((minMax.isEmpty() && norm.isEmpty()) || storedPpi != pixelsPerInch())
        return false;
    // The rectangle is applied only with positive width and height; the state below is applied and
    // true returned either way.
    if (!norm.isEmpty() && norm[2] > norm[0] && norm[3] > norm[1])
        m_window->setGeometry(QRect(QPoint(norm[0], norm[1]), QSize(norm[2] - norm[0], norm[3] - norm[1])));
    // ShowCmd 1, 5 and 9 give the normal state, 2, 6 and 7 minimize, 3 maximizes, and other values
    // leave the state alone.
    switch (showCmd) {
    case 1:
    case 5:
    case 9:
        m_window->setWindowState(Qt::WindowNoState);
        break;
    case 2:
    case 6:
    case 7:
        m_window->setWindowState(Qt::WindowMinimized);
        break;
    case 3:
        m_window->setWindowState(Qt::WindowMaximized);
        break;
    default:
        break;
    }
    return true;
}

bool TWindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    // The queued check runs after the close event has been handled, so a close the window ignores
    // leaves it visible and saves nothing.
    if (watched == m_window && event->type() == QEvent::Close && m_active) {
        // The window's own handler runs after this filter; look once the
        // close has been decided.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_window && !m_window->isVisible() && m_active && !m_saved)
                    save();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
