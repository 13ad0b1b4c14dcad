#include "ProgramInfo.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <cstdio>

namespace veldry::ui {

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The parser of every program: the two standard options and nothing else.
void describe(QCommandLineParser &parser, const ProgramInfo &program)
{
    parser.setApplicationDescription(program.name + QStringLiteral(": ") + program.summary);
    parser.addHelpOption();
    parser.addVersionOption();
}

QString versionLine(const ProgramInfo &program)
{
    return program.id + u' ' + suiteVersion() + u'\n';
}

bool isInside(const QString &path, const QString &folder)
{
    const QString inner = QDir::cleanPath(path);
    const QString outer = QDir::cleanPath(folder);
    return inner == outer || inner.startsWith(outer + u'/');
}

} // namespace

QString suiteVersion()
{
    return QStringLiteral(VELDRY_VERSION);
}

QString suiteLicence()
{
    // As the package's copyright file says: the suite has not been given a licence yet.
    return QStringLiteral("none stated yet (see the copyright file of the package)");
}

QString docsFolder()
{
    const QString programDir
        = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // A program of the build tree documents itself from the sources it was built from.
    if (!programDir.isEmpty() && isInside(programDir, QStringLiteral(VELDRY_BINARY_DIR))
        && QFileInfo(QStringLiteral(VELDRY_SOURCE_DOCS_DIR)).isDir())
        return QStringLiteral(VELDRY_SOURCE_DOCS_DIR);
    // Installed: the documentation folder beside the programs' prefix, wherever that was put.
    if (!programDir.isEmpty())
        return QDir::cleanPath(programDir + QStringLiteral("/" VELDRY_DOCS_RELATIVE_DIR));
    return QStringLiteral(VELDRY_INSTALLED_DOCS_DIR);
}

std::optional<int> answerHelpOrVersion(int argc, char **argv, const ProgramInfo &program)
{
    QCommandLineParser parser;
    describe(parser, program);
    // Qt's own options (-platform ...) are not known here yet; they are checked once the
    // application object has taken them.
    parser.parse(argumentsOf(argc, argv));
    const bool help = parser.isSet(QStringLiteral("help"));
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (!help && !helpAll && !parser.isSet(QStringLiteral("version")))
        return std::nullopt;
    // A core application opens no display; the help text takes the program's name from it.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(program.id);
    QCoreApplication::setApplicationVersion(suiteVersion());
    parser.setApplicationDescription(program.name + QStringLiteral(": ") + program.summary
                                     + QStringLiteral("\nDocumentation: ") + docsFolder());
    if (helpAll && !help)
        parser.process(core); // Qt's own options listed too; prints and ends the program with 0
    const QString text = help ? parser.helpText() : versionLine(program);
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

std::optional<int> refuseOtherArguments(const ProgramInfo &program)
{
    QCommandLineParser parser;
    describe(parser, program);
    QString problem;
    if (!parser.parse(QCoreApplication::arguments()))
        problem = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        problem = QStringLiteral("%1 takes no arguments.").arg(program.name);
    if (problem.isEmpty())
        return std::nullopt;
    const QString text = program.id + QStringLiteral(": ") + problem
        + QStringLiteral("\nTry '%1 --help' for more information.\n").arg(program.id);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return 1;
}

QMessageBox *showAboutBox(QWidget *parent)
{
    const QString name = QGuiApplication::applicationDisplayName();
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setWindowTitle(QObject::tr("About %1").arg(name));
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()));
    // One fact per line, unbroken: a path cut in two reads as two.
    box->setInformativeText(QObject::tr("<nobr>Version %1</nobr><br><nobr>Licence: %2</nobr><br>"
                                        "<nobr>Documentation: %3</nobr>")
                                .arg(suiteVersion().toHtmlEscaped(), suiteLicence().toHtmlEscaped(),
                                     docsFolder().toHtmlEscaped()));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
    return box;
}

QMenu *createHelpMenu(QWidget *parent)
{
    auto *menu = new QMenu(QObject::tr("&Help"), parent);
    menu->setObjectName(QStringLiteral("menuHelp_"));
    QAction *about
        = menu->addAction(QObject::tr("About %1").arg(QGuiApplication::applicationDisplayName()));
    about->setObjectName(QStringLiteral("menuHelpAbout_"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, menu,
                     [] { showAboutBox(QApplication::activeWindow()); });
    return menu;
}

QMenuBar *windowMenuBar(QWidget *window)
{
    if (!window)
        return nullptr;
    QMenuBar *bar = nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        bar = main->menuBar();
    } else if (QLayout *layout = window->layout()) {
        bar = qobject_cast<QMenuBar *>(layout->menuBar());
        if (!bar && !layout->menuBar()) {
            bar = new QMenuBar(window);
            layout->setMenuBar(bar);
        }
    }
    return bar;
}

QMenu *addHelpMenu(QWidget *window)
{
    QMenuBar *bar = windowMenuBar(window);
    if (!bar)
        return nullptr;
    QMenu *menu = createHelpMenu(window);
    bar->addMenu(menu);
    return menu;
}

} // namespace veldry::ui
