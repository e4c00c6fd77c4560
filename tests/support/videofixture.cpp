/*
 * Writes a YUV4MPEG2 file in which each given colour becomes a run of identical solid frames. Each
 * colour is converted once to one luma and two chroma byte values. One frame buffer is built from
 * those values and then written framesPerColour times. Any short write or a failed flush returns
 * false.
 */
#include "support/videofixture.h"

#include <QFile>

#include <algorithm>
#include <cmath>

bool WriteTestVideo(
    const QString &path, const QList<QColor> &colours, int framesPerColour, int fps, int width, int height)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The colours are converted as BT.601 limited range, as libVLC reads them.
    file.write(QStringLiteral("YUV4MPEG2 W%1 H%2 F%3:1 Ip A1:1 C420jpeg\n")
                   .arg(width)
                   .arg(height)
                   .arg(fps)
                   .toLatin1());
    // Each 4:2:0 chroma plane holds a quarter of the pixels; 64x48 gives 768 bytes per plane, so a
    // frame is 6 + 3072 + 2 * 768 = 4614 bytes.
    const int chroma = (width / 2) * (height / 2);
    for (const QColor &c : colours) {
        const double r = c.red(), g = c.green(), b = c.blue();
        // Rounds each value and clamps it to 0..255, so saturated inputs such as pure blue cannot
        // wrap around in the char.
        auto clamp = [](double v) { return char(std::clamp(int(std::lround(v)), 0, 255)); };
        const char y = clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b);
        const char u = clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b);
        const char v = clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b);
        QByteArray frame("FRAME\n");
        frame.append(QByteArray(width * height, y));
        frame.append(QByteArray(chroma, u));
        frame.append(QByteArray(chroma, v));
        // The same frame bytes are reused for every repeat, and a partial write stops the whole
        // file at once.
        for (int i = 0; i < framesPerColour; ++i)
            if (file.write(frame) != frame.size())
                return false;
    }
    // The result is the flush's, so data still buffered and failing to reach the disk also reports
    // false.
    return file.flush();
}
