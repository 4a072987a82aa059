// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-screenshot FILE.png: saves the whole screen of the X server in DISPLAY as a PNG file.
// The exit status is 1 when there is no screen, when it shows nothing (one colour all over: no
// window was drawn) or when the file cannot be written.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: korvane-screenshot FILE.png\n";
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        err << "korvane-screenshot: no screen\n";
        return 1;
    }
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        err << "korvane-screenshot: cannot write " << argv[1] << "\n";
        return 1;
    }
    const QImage image = picture.toImage();
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return 0;
        }
    }
    err << "korvane-screenshot: the screen shows nothing but one colour (" << argv[1] << ")\n";
    return 1;
}
