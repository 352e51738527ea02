// The start-up baseline: the least a Qt Widgets program does to show one
// window of the start window's outer size (225 × 236), with nothing in it.
//
//   minimal_window [--text]
//
// --text puts one line of text in the window, to tell the cost of loading a
// font apart from the rest.

#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QWidget Window;
    Window.setWindowTitle(u"minimal window"_s);
    Window.resize(225, 236);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* Text = new QLabel(u"次の画面へ"_s, &Window);
        Text->move(16, 128);
    }
    Window.show();
    return App.exec();
}
