#include "Shell/QuilVideoApp.h"

#include <QuilPlatform/AcceleratedOpenGL.h>

#include <QApplication>

#include <malloc.h>

int main(int argc, char **argv)
{
    // Each take's frames are allocated on capture, encoder and player threads;
    // with an arena per thread the allocator keeps most of that memory after
    // the take, and idle memory grows with every take (about twice after
    // twenty). Two arenas give it back. A MALLOC_ARENA_MAX set by the user wins.
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    // Our panels are placed by us and other applications' windows are read,
    // which Wayland forbids: run on X11 (XWayland) unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The movie player draws each frame once, into a texture every video view
    // of it shows: the views' contexts must share with the player's. Only
    // where a graphics device may draw it: the shared context is made at once
    // and loads the driver, and the player never draws with a software
    // rasterizer anyway.
    if (quil::AcceleratedOpenGL::mayBeAvailable())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuilVideo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quil.QuilVideo"));
    quil::QuilVideoApp quilVideo;
    return quilVideo.run();
}
