// The reference for the start-up benchmark: a bare Qt Widgets program that
// shows one window and ends as soon as that window is first exposed, which is
// also where QuilVideo's measured start ends.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Bare window"), &window));
    window.resize(900, 700);
    window.show();

    struct ExposeWatch : QObject {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *handle = static_cast<QWindow *>(watched);
            if (event->type() == QEvent::Expose && handle->isExposed())
                QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            return false;
        }
    } watch;
    window.windowHandle()->installEventFilter(&watch);
    return app.exec();
}
