// The find dialog over a filters list: matches in displayed order read from
// "Filters.dat", sender filters found by their domain too, the not-found box
// and the wrap to the top, and the case and exact tests.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>

#include "FilterUiTestSupport.h"
#include "filterui/FindFilterForm.h"

using filtering::TGeneralFilterRecord;
using filtering::ctContains;
using filtering::ctEquals;
using filtering::ctIsBlank;
using filtering::foCaseSensitive;
using filtering::ftHeader;
using filtering::ftSender;
using filtering::ftSubject;

using records::AppInfo;

using filterui::TfrmFindFilter;

using namespace filteruitest;

// Calls the static matcher directly, with no dialog or filter list, so a failure here points to
// the text comparison and not to the row walk.
TEST(FindFilterText, CaseAndExactTests) {
    struct TCase {
        const char* entry;
        const char* find;
        // The flags read case sensitive, exact, expected result. Exact means the whole entry must
        // equal the search text: "Cheap" is not an exact match for "Cheap Pills", while "cheap
        // pills" is once case is ignored. The last two rows fix how case is ignored: Ö and ö are
        // equal, but ß is not expanded to SS, so "GRÖSSE" must miss "Größe".
        bool caseSensitive, exact, matches;
    } cases[] = {
        {"Cheap Pills", "Pills", true, false, true},   {"Cheap Pills", "pills", true, false, false},
        {"Cheap Pills", "PILLS", false, false, true},  {"Cheap Pills", "cheap pills", false, true, true},
        {"Cheap Pills", "Cheap", false, true, false},  {"Cheap Pills", "Cheap Pills", true, true, true},
        {"Cheap Pills", "cheap Pills", true, true, false}, {"", "x", false, false, false},
        {"Größe", "GRÖSSE", false, true, false},        {"Größe", "GRÖßE", false, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmFindFilter::TextMatches(c.entry, c.find, c.caseSensitive, c.exact), c.matches)
            << c.entry << " / " << c.find << " " << c.caseSensitive << c.exact;
}

class FindFilterTest : public FilterUiTest {
protected:
    void SetUp() override {
        FilterUiTest::SetUp();
        // Stores the definition and ties its id to a row through FilterIdRole. The row shows just
        // a letter, so a hit on "pills" has to come from the stored definition, not from the
        // displayed text. The model owns the item once it is appended.
        auto add = [&](const TGeneralFilterRecord& d, const char* shown) {
            const int32_t id = Store(d);
            auto* item = new QStandardItem(QString::fromUtf8(shown));
            item->setData(id, TfrmFindFilter::FilterIdRole);
            model_.appendRow(item);
            return id;
        };
        // The two conditions hold different words, so a search for "pills" can reach this filter
        // by its second condition alone and "sales" by its first alone.
        auto sender = MakeDefinition(ftSender, ctContains, "sales");
        sender.ConditionType2 = ctEquals;
        sender.ConditionText2 = "pills.example";
        auto capitals = MakeDefinition(ftSubject, ctContains, "Cheap Pills");
        capitals.Options = foCaseSensitive;
        auto header = MakeDefinition(ftHeader, ctContains, "viagra");
        header.ConditionText2 = "pills-header";  // a header name is no condition text
        add(MakeDefinition(ftSubject, ctContains, "pills"), "a");
        add(sender, "b");
        add(capitals, "c");
        add(header, "d");
        add(MakeDefinition(ftSubject, ctIsBlank, ""), "e");
        proxy_.setSourceModel(&model_);
        view_.setModel(&proxy_);
        // Descending order makes the displayed order the reverse of the model's. A search that
        // walked the source model would give a, b, c and fail the tests.
        proxy_.sort(0, Qt::DescendingOrder);  // shown e, d, c, b, a
    }

    // The displayed texts of the rows found by repeated Find next, until the
    // not-found box.
    std::vector<std::string> FindAll(TfrmFindFilter& find) {
        std::vector<std::string> found;
        // The bound ends the loop if the not-found box never comes; the extra entries then fail
        // the caller's comparison. Boxes are cleared before each click, so a box left from an
        // earlier search cannot stop this one, and the last box stays for the caller to inspect.
        for (int i = 0; i < 10; ++i) {
            hooks().boxes.clear();
            click(&find, "btnFindNext");
            if (!hooks().boxes.empty()) break;
            found.push_back(view_.currentIndex().data().toString().toStdString());
            // A hit must clear the box, or the next click would start at the top again and find
            // the same row.
            EXPECT_FALSE(findWidget<QCheckBox>(&find, "chkFromTop")->isChecked());
        }
        return found;
    }

    // Declared in the order model, proxy, view, so destruction runs backwards and each one goes
    // before the object it reads from.
    QStandardItemModel model_;
    QSortFilterProxyModel proxy_;
    QTreeView view_;
};

TEST_F(FindFilterTest, FindNextWalksTheDisplayedOrderAndWraps) {
    TfrmFindFilter find(Owner(), &view_);
    EXPECT_EQ(find.windowTitle(), "Find");
    EXPECT_FALSE(findWidget<QPushButton>(&find, "btnFindNext")->isEnabled());
    findWidget<QLineEdit>(&find, "edtText")->setText("PILLS");
    EXPECT_TRUE(findWidget<QPushButton>(&find, "btnFindNext")->isEnabled());
    EXPECT_TRUE(findWidget<QCheckBox>(&find, "chkFromTop")->isChecked());
    // Rows e and d are passed over: e has no text, and d holds "pills" just as a header name. The
    // fourth click raises the box checked next.
    EXPECT_EQ(FindAll(find), (std::vector<std::string>{"c", "b", "a"})) << "the sender filter by its domain";
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Could not find 'PILLS'"});
    EXPECT_EQ(hooks().boxes[0].caption, AppInfo.ProductName);
    // The failed search ticks the box again. Without that, the repeat below would go on from row a
    // and find nothing.
    EXPECT_TRUE(findWidget<QCheckBox>(&find, "chkFromTop")->isChecked());
    EXPECT_EQ(FindAll(find), (std::vector<std::string>{"c", "b", "a"})) << "the next search starts at the top";

    findWidget<QCheckBox>(&find, "chkCaseSensitive")->setChecked(true);
    EXPECT_EQ(FindAll(find), std::vector<std::string>{}) << "stored lower case, no capitals";
    findWidget<QLineEdit>(&find, "edtText")->setText("Pills");
    EXPECT_EQ(FindAll(find), std::vector<std::string>{"c"});
    findWidget<QCheckBox>(&find, "chkCaseSensitive")->setChecked(false);
    findWidget<QCheckBox>(&find, "chkExactSearch")->setChecked(true);
    findWidget<QLineEdit>(&find, "edtText")->setText("sales");
    EXPECT_EQ(FindAll(find), std::vector<std::string>{"b"});
    hooks().boxes.clear();
}

TEST_F(FindFilterTest, PlacedOnTheOwnersRightEdgeInsideTheWorkArea) {
    QWidget owner;
    owner.setGeometry(100, 100, 400, 300);
    owner.show();
    TfrmFindFilter find(&owner, &view_);
    const QRect o = owner.frameGeometry();
    const QRect f = find.frameGeometry();
    const QRect work = owner.screen()->availableGeometry();
    // The centre is checked only where half the dialog fits to the right of the owner; on a
    // narrower screen it would be shifted.
    if (o.right() + f.width() / 2 <= work.right()) {
        // The dialog is centred on the middle of the owner's right edge. With a frame of exactly
        // 100, 100, 400 by 300, that is x 500, y 250; the tolerance of 2 absorbs integer rounding.
        EXPECT_NEAR(f.center().x(), o.left() + o.width(), 2);
        EXPECT_NEAR(f.center().y(), o.top() + o.height() / 2, 2);
    }
    // Puts the right edge's middle about 300 pixels beyond the work area, so a dialog centred
    // there would be off screen. A second dialog is built after the move to get a fresh placement.
    owner.move(work.right() - 100, work.bottom() - 50);
    TfrmFindFilter clipped(&owner, &view_);
    EXPECT_LE(clipped.frameGeometry().right(), work.right());
    EXPECT_LE(clipped.frameGeometry().bottom(), work.bottom());
}
