#include "ui/present/dvdplayer.h"
#include "ui/present/mediaplayer.h"

#include "ui/shell/mainwindow.h"

#include <QTimer>

void InstallMediaPlayers(TMainForm &mainForm)
{
    TMainForm *main = &mainForm;
    // Called while the main window builds its actions, before its menus
    // exist: the commands are connected once it is complete.
    QTimer::singleShot(0, main, [main] {
        main->setCommandHandler(Command::MediaPlayer, [main] { TMediaPlayer::showPlayer(main); });
        main->setCommandHandler(Command::DvdPlayer, [main] { TDVDPlayer::showPlayer(main); });
    });
}
