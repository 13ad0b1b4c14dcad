// The baseline of the start-up benchmark: a minimal Qt Widgets program, built as the suite's
// programs are, showing one small window.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(400, 120);
    window.show();
    return app.exec();
}
