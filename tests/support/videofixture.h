#pragma once

#include <QColor>
#include <QList>
#include <QString>

// Writes a short uncompressed video (YUV4MPEG2, 4:2:0) that libVLC plays
// without any codec package: one run of solid frames per colour, in order.
// False when the file cannot be written.
bool WriteTestVideo(const QString &path, const QList<QColor> &colours, int framesPerColour, int fps = 25,
    int width = 64, int height = 48);
