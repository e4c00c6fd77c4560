#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QSettings;
class QWidget;

// The per-user store of window placements and view settings.
QSettings userStore();

// The window placement keeper: keeps one window's position, size
// and state in the per-user store, QSettings("Orvando Technologies",
// "Cantora"), under a group named by the window's key ("MainWindow", a
// manager's class name, ...). Values are text, as the registry holds them:
// Flags, ShowCmd, PixelsPerInch, MinMaxPos, NormPos, and MinMaxPos and
// NormPos followed by the screen size "(WxH)", so each screen resolution
// keeps its own position.
//
// The keeper is a child of its window. The window calls restore() at the end
// of its constructor and save() when it accepts a close; for windows that do
// not, the keeper saves by itself when the window is hidden by a close or
// destroyed, unless it already saved.
class TWindowPlacement : public QObject
{
    Q_OBJECT

public:
    // key: the group, relative to the program's registry key; a full key
    // starting with appGlobals().registryKey is accepted too.
    TWindowPlacement(QWidget *window, const QString &key);
    ~TWindowPlacement() override;

    QString key() const { return m_key; }
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    // Applies the stored placement when one exists for this pixel density;
    // true when a position was applied.
    bool restore();
    void save();

    // The screen size suffix used now: "(1280x800)".
    QString screenSuffix() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int pixelsPerInch() const;

    QPointer<QWidget> m_window;
    QString m_key;
    bool m_active = true;
    bool m_saved = false;
};
