#include "ui/present/dvdplayer.h"
#include "ui/present/mediaplayer.h"

#include "ui/shell/mainwindow.h"

void InstallMediaPlayers(TMainForm &mainForm)
{
    TMainForm *main = &mainForm;
    mainForm.setCommandHandler(Command::MediaPlayer, [main] { TMediaPlayer::showPlayer(main); });
    mainForm.setCommandHandler(Command::DvdPlayer, [main] { TDVDPlayer::showPlayer(main); });
}
