// The BLOB panel and the database list's drop target, against the sandbox.
#include "NavigatorFixture.h"

#include "navigator/BlobPanel.h"
#include "navigator/TableDropTarget.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QTest>

using namespace veldry;
using namespace veldry::test;
using manager::navigator::BlobPanel;
using manager::navigator::TableDragRecord;

namespace {

// Finds the panel and its controls by object name on each call, so no pointer is kept in the
// fixture. The panel is a child of the navigator and exists before it is shown.
class BlobPanelTest : public NavigatorTest
{
protected:
    QWidget *panel() const { return m_nav->findChild<QWidget *>("blobWindow_"); }
    QComboBox *combo(const char *name) const
    {
        auto *c = m_nav->findChild<QComboBox *>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    // Includes the heading "Fields", which stays at the top of the list whatever table is
    // selected.
    QStringList items(const char *name) const
    {
        QStringList values;
        for (int i = 0; i < combo(name)->count(); ++i)
            values << combo(name)->itemText(i);
        return values;
    }
    QLabel *image() const { return m_nav->findChild<QLabel *>("blobImage"); }
    // Chooses the paste action with the keyboard, as the pop-up's user does.
    QString paste()
    {
        // The key goes to the pop-up itself, and a choice made by key sends activated(), which
        // setting the index from code would not.
        QComboBox *action = combo("blobAction");
        action->setFocus();
        // The capture covers just the key press, so the returned text is what the paste printed;
        // an empty string means it printed nothing.
        testing::internal::CaptureStdout();
        QTest::keyClick(action, Qt::Key_Down);
        return QString::fromStdString(testing::internal::GetCapturedStdout());
    }
};

} // namespace

TEST_F(BlobPanelTest, FieldsFollowTheTableAndAPastedImageIsShownToFit)
{
    openNavigator();
    m_nav->show();
    QTest::mouseClick(button("viewBLOBButton"), Qt::LeftButton);
    ASSERT_TRUE(panel()->isVisible());
    // Before a table is open the list holds its heading and nothing else.
    EXPECT_EQ(items("blobFields"), QStringList { "Fields" });
    EXPECT_EQ(text("blobInfotext"), "No Field selected.");
    const QImage stop = BlobPanel::placeholderImage();
    ASSERT_FALSE(stop.isNull());
    EXPECT_EQ(image()->pixmap().size(), stop.size()); // at its own size

    ASSERT_TRUE(openTable("people"));
    EXPECT_EQ(items("blobFields"), (QStringList { "Fields", "id", "name" }));
    // The field list has to follow a mere selection in the table list as well as an opened table:
    // name gives way to label.
    ASSERT_TRUE(select("tableList", "empty_t"));
    EXPECT_EQ(items("blobFields"), (QStringList { "Fields", "id", "label" }));

    // Text on the clipboard: nothing happens.
    QApplication::clipboard()->setText("not an image");
    EXPECT_EQ(paste(), "");
    EXPECT_EQ(text("blobInfotext"), "No Field selected.");
    EXPECT_EQ(image()->pixmap().size(), stop.size());

    // Four times as wide as high, so that a picture stretched to the label's shape would show up
    // in the ratio below.
    QImage picture(800, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QApplication::clipboard()->setImage(picture);
    // The size printed is that of the picture on the clipboard, not of the scaled copy in the
    // panel.
    EXPECT_EQ(paste(), "image: 800 / 200\n");
    EXPECT_EQ(text("blobInfotext"), "Pasteboard");
    const QSize shown = image()->pixmap().size();
    const QSize room = image()->contentsRect().size();
    // One side has to touch the edge, otherwise a picture scaled too small would pass the two
    // limits below. In a room of 300 by 300 the picture would be 300 by 75.
    EXPECT_TRUE(shown.width() == room.width() || shown.height() == room.height())
        << shown.width() << "x" << shown.height();
    EXPECT_LE(shown.width(), room.width());
    EXPECT_LE(shown.height(), room.height());
    // The margin allows for whole pixels: at a width of 250 the height is 62 or 63, which gives
    // 4.03 or 3.97.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0, 0.1);

    // Another table starts again from the placeholder.
    ASSERT_TRUE(select("tableList", "people"));
    EXPECT_EQ(text("blobInfotext"), "No Field selected.");
    EXPECT_EQ(image()->pixmap().size(), stop.size());

    // The button that opened the panel closes it again.
    QTest::mouseClick(button("viewBLOBButton"), Qt::LeftButton);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(BlobPanelTest, ThePanelsOpenOnScreenBesideTheNavigatorAndApart)
{
    openNavigator();
    // The part of the screen that windows may use, without the desktop's own bars.
    const QRect area = m_nav->screen()->availableGeometry();
    QTest::mouseClick(button("viewFilterButton"), Qt::LeftButton);
    QTest::mouseClick(button("viewBLOBButton"), Qt::LeftButton);
    auto *filter = m_nav->findChild<QWidget *>("filterWindow");
    ASSERT_TRUE(filter && filter->isVisible() && panel()->isVisible());
    for (QWidget *w : { static_cast<QWidget *>(filter), static_cast<QWidget *>(panel()) }) {
        EXPECT_TRUE(area.contains(w->frameGeometry())) << w->objectName().toStdString();
        // Frame geometry takes in the title bar and borders, so the windows may not overlap by
        // these either.
        EXPECT_FALSE(w->frameGeometry().intersects(m_nav->frameGeometry()))
            << w->objectName().toStdString();
    }
    EXPECT_FALSE(filter->frameGeometry().intersects(panel()->frameGeometry()));
}

// Each panel is taken through off, on and off again, so a flag that is set but not cleared is
// noticed.
TEST_F(BlobPanelTest, PinsFloatTheirPanelsExactlyWhileOn)
{
    openNavigator();
    m_nav->show();
    for (const char *name : { "blobWindow_", "filterWindow" }) {
        auto *window = m_nav->findChild<QWidget *>(name);
        // The pin is looked up inside its own panel, so one that sat in the wrong window would not
        // be found.
        auto *pin = window->findChild<QCheckBox *>(
            name == QLatin1String("blobWindow_") ? "blobPin" : "filterPin");
        ASSERT_TRUE(pin) << name;
        EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint) << name;
        pin->setChecked(true);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint) << name;
        // Changing the flags must not change the kind of window: the stay-on-top hint and the
        // window type are kept in the same flags value.
        EXPECT_EQ(window->windowType(), Qt::Tool) << name;
        pin->setChecked(false);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint) << name;
    }
}

namespace {

// Sends made-up drag events to the lists of a navigator that is shown, because positions in a list
// mean something only once its rows are laid out.
class DropTargetTest : public NavigatorTest
{
protected:
    void SetUp() override
    {
        NavigatorTest::SetUp();
        // A skip in the base class returns only from the base SetUp(), so it has to be asked for
        // here before the navigator is used.
        if (IsSkipped())
            return;
        openNavigator();
        m_nav->resize(1000, 700);
        m_nav->show();
        // The database list belongs to the chosen server, so row 0 is selected before nav_t is
        // looked for. This is also the connection "Sandbox" with ID 0 in the expected report.
        selectRow("serverList", 0);
        // The row depends on what other databases the server holds, and is -1 when nav_t is
        // missing.
        m_row = int(listValues("databaseList").indexOf("nav_t"));
        ASSERT_GE(m_row, 0);
    }

    // Carries the table items of the database shop from connection 3. With extraType the same data
    // also offers plain text, which makes two types.
    static std::unique_ptr<QMimeData> record(bool extraType = false)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(TableDragRecord::mimeType(),
                      TableDragRecord { "Office", "3", "shop", "items" }.toPropertyList());
        if (extraType)
            data->setText("shop.items");
        return data;
    }

    // Drags `data` over `listName` to `pos` and drops it there, as the window system delivers it.
    // Returns whether the drop was taken and what went to standard output.
    std::pair<bool, QString> dropAt(const char *listName,
                                    const QMimeData &data,
                                    QPoint pos,
                                    Qt::DropActions actions = Qt::CopyAction)
    {
        auto *view = list(listName);
        // An item view takes its drag events on the viewport, and the positions from rowRect() are
        // in the viewport's coordinates.
        QWidget *target = view->viewport();
        testing::internal::CaptureStdout();
        // The enter event has to come first: Qt remembers the widget that accepted it and hands
        // the move and the drop to that one. The events keep a pointer to the data, which must
        // outlive them.
        QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        QDropEvent drop(pos, actions, &data, Qt::LeftButton, {});
        // Starts as refused, so a true result can only come from a handler that accepted the drop.
        drop.setAccepted(false);
        QApplication::sendEvent(target, &drop);
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
        return { drop.isAccepted(), out };
    }
    QRect rowRect(const char *listName, int row) const
    {
        QAbstractItemView *view = list(listName);
        // The shared server holds the databases of every other test too: the row may lie below
        // the visible part of the list, where no drop can land.
        view->scrollTo(view->model()->index(row, 0));
        return view->visualRect(view->model()->index(row, 0));
    }

    int m_row = -1;
};

} // namespace

TEST_F(DropTargetTest, ATableDroppedOntoADatabaseRowIsReportedAndNothingChanges)
{
    const QStringList before = listValues("databaseList");
    // The temporary record lives until the end of this statement, and so through the whole drop.
    const auto [taken, out]
        = dropAt("databaseList", *record(), rowRect("databaseList", m_row).center());
    EXPECT_TRUE(taken);
    EXPECT_EQ(out,
              QString("Original Connection: Office\n"
                      "Original ConnectionID: 3\n"
                      "Original Database: shop\n"
                      "Original Table: items\n"
                      "Copy to Row: %1\n"
                      "Copy to Connection: Sandbox\n"
                      "Copy to ConnectionID: 0\n"
                      "Copy to Database: nav_t\n")
                  .arg(m_row));
    // The drop is only reported: the list keeps its databases, and the row dropped on doesn't
    // become selected.
    EXPECT_EQ(listValues("databaseList"), before);
    EXPECT_TRUE(list("databaseList")->selectionModel()->selectedRows().isEmpty());
}

TEST_F(DropTargetTest, OtherDropsAreRefused)
{
    // The cases each change one thing in a drop that would be accepted: the types offered, the
    // position, the action or the list. A refusal can then be put down to that one change.
    const QRect onRow = rowRect("databaseList", m_row);
    struct Case
    {
        const char *what;
        const char *list;
        bool twoTypes;
        QPoint pos;
        Qt::DropActions actions;
    } cases[] = {
        { "two offered types", "databaseList", true, onRow.center(), Qt::CopyAction },
        { "between two rows", "databaseList", false, QPoint(onRow.center().x(), onRow.top()),
          Qt::CopyAction },
        { "as a move", "databaseList", false, onRow.center(), Qt::MoveAction },
        { "onto the table list", "tableList", false, onRow.center(), Qt::CopyAction },
    };
    ASSERT_TRUE(select("databaseList", "nav_t"));
    for (const Case &c : cases) {
        const auto [taken, out] = dropAt(c.list, *record(c.twoTypes), c.pos, c.actions);
        EXPECT_FALSE(taken) << c.what;
        EXPECT_EQ(out, "") << c.what;
    }
    // Below the last row, on the empty viewport.
    const QRect last = rowRect("databaseList", int(listValues("databaseList").size()) - 1);
    // Five pixels in from the left and forty below the bottom edge of the last row, so no row lies
    // under the position.
    const auto [taken, out] = dropAt("databaseList", *record(), last.bottomLeft() + QPoint(5, 40));
    EXPECT_FALSE(taken);
    EXPECT_EQ(out, "");

    // The lists start no drags of their own rows.
    for (const char *name : { "serverList", "databaseList", "tableList", "rowList", "resultsList",
                              "schemaList", "filterList" }) {
        QAbstractItemView *view = list(name);
        EXPECT_FALSE(view->dragEnabled()) << name;
        // Flags can be asked only of a row that exists; for an empty list the view's own setting
        // above is the whole check.
        if (view->model()->rowCount() > 0) {
            EXPECT_FALSE(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsDragEnabled)
                << name;
        }
    }
}
