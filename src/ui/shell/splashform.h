#pragma once

#include <QDialog>
#include <QPixmap>

#include <functional>

// The splash window: borderless, on top of other windows, sized
// to its picture, with "Version " + program version over the picture. At
// start-up it is shown with showSplash() and hidden with hideSplash(), which
// waits, without handling window messages, until minimumShowMs have passed
// since it was shown. The same window, run modally with exec(), is the About
// box; a click or a key closes it then.
class TSplashForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr qint64 minimumShowMs = 4000;

    // A millisecond counter and a way to wait; tests give fake ones.
    using Clock = std::function<qint64()>;
    using Sleeper = std::function<void(qint64 ms)>;

    explicit TSplashForm(QWidget *parent = nullptr);

    void setClock(Clock clock, Sleeper sleeper);

    // Shows the window, paints it at once and notes the time.
    void showSplash();
    // Waits until show time + minimumShowMs, then hides the window.
    void hideSplash();
    qint64 shownAt() const { return m_shownAt; }

    QString versionText() const;
    // The picture: the product name and the version, drawn here.
    static QPixmap drawPicture(const QString &productName, const QString &versionText);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap m_picture;
    Clock m_clock;
    Sleeper m_sleep;
    qint64 m_shownAt = 0;
};
