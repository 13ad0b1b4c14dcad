#pragma once

#include <QString>
#include <optional>

class QMenu;
class QMenuBar;
class QMessageBox;
class QWidget;

namespace veldry::ui {

// What a program says about itself on its command line and in its About box.
struct ProgramInfo
{
    QString id; // the binary's name, e.g. "veldry-manager"
    QString name; // the program's name, e.g. "Veldry Manager"
    QString summary; // one line for --help
};

// The suite's version, its licence (as the package's copyright file states it), and where its
// documentation is: the source tree's docs/ for a program run from its build tree, else the
// installed documentation folder.
QString suiteVersion();
QString suiteLicence();
QString docsFolder();

// The programs take no options of their own but --help and --version. Call first in main(),
// before the application object: for --help or --version this prints the answer on standard
// output and returns 0, having opened no display and touched neither the keyring nor the
// program's single-instance socket; otherwise it returns nothing and the program starts.
std::optional<int> answerHelpOrVersion(int argc, char **argv, const ProgramInfo &program);

// Call once the application object exists (Qt has then taken its own options, such as
// -platform): anything left on the command line is refused with a message on standard error and
// status 1, returned here; nothing otherwise.
std::optional<int> refuseOtherArguments(const ProgramInfo &program);

// The About box of the running program (QGuiApplication::applicationDisplayName()): version,
// licence and the docs folder. Opened, not run; deleted when closed. objectName "aboutBox".
QMessageBox *showAboutBox(QWidget *parent);

// A "Help" menu (objectName "menuHelp_") holding "About <program>" (objectName "menuHelpAbout_"),
// which opens the About box over the active window. The caller owns the menu.
QMenu *createHelpMenu(QWidget *parent = nullptr);

// `window`'s menu bar: a main window's own, else its layout's, made when the layout has none (a
// layout holding a menu widget of another kind gives none).
QMenuBar *windowMenuBar(QWidget *window);

// Adds a Help menu to `window`'s menu bar (a main window's own, else its layout's, made when
// missing). The menu is a child of the window.
QMenu *addHelpMenu(QWidget *window);

} // namespace veldry::ui
