/*
 * Binds the main window's media-player and DVD-player commands to opening, or raising, each
 * player's single window.
 */
#include "ui/present/dvdplayer.h"
#include "ui/present/mediaplayer.h"

#include "ui/shell/mainwindow.h"

void InstallMediaPlayers(TMainForm &mainForm)
{
    TMainForm *main = &mainForm;
    main->setCommandHandler(Command::MediaPlayer, [main] { TMediaPlayer::showPlayer(main); });
    main->setCommandHandler(Command::DvdPlayer, [main] { TDVDPlayer::showPlayer(main); });
}
