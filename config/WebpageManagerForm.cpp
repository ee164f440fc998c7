/*
 * Sets up the shared manager for web pages and adds renaming in place. An edit in the list runs
 * from the delegate's editor to the model's setData, which calls lvwWebpageEdited through Rename.
 * That method checks the name, writes the entry and returns the name the row is to show.
 */
#include "config/WebpageManagerForm.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "config/ConfigTexts.h"
#include "config/AddEditWebpageForm.h"
#include "config/ProgramEntries.h"
#include "config/ProgramListModel.h"
#include "config/UiSupport.h"
#include "platform/AsciiText.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "platform/Utf8.h"
#include "records/ProgramsFile.h"

using records::ProgramTypeWebpage;
using records::TProgramRecord;
using records::TProgramsFile;

namespace config {

namespace {

constexpr int HelpContextWebpageManager = 1019;

// The in-place editor of a name takes no more than a name may hold.
class TNameEditDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The limit counts bytes of UTF-8, not characters. The cast leaves an editor that is not a
        // line edit as it is.
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) SetByteLimit(edit, 259);
        return editor;
    }
};

}  // namespace

TfrmWebpageManager::TfrmWebpageManager(QWidget* owner)
    : TProgramManagerDialog(owner, ProgramTypeWebpage, "lvwWebpage", sWebpage, HelpContextWebpageManager,
                            sDeletedShortcutOfWebpageCanT) {
    setObjectName("frmWebpageManager");
    setWindowTitle(platform::LoadQStr(sWebpageManager));
    lvwWebpage = List;
    List->setColumnWidth(0, 180);
    // The base class turns editing off. Here a click on the selected row or the edit key starts
    // it, and the model's flags confine it to the name column.
    List->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The view does not take ownership of a delegate, so the list is also given as its parent.
    List->setItemDelegate(new TNameEditDelegate(List));
    Model->Rename = [this](int row, const QString& text) { return lvwWebpageEdited(row, text); };
    // Comes last, when the derived object's overrides are in effect and the list is set up.
    FillList();
}

bool TfrmWebpageManager::RunEntryDialog(int32_t id, bool editMode, int32_t& entryId) {
    return RunEntry<TfrmAddEditWebpage>(id, editMode, entryId);
}

QString TfrmWebpageManager::lvwWebpageEdited(int row, const QString& text) {
    const QString old = Model->NameAt(row);
    const std::string name = platform::Trim(FromQ(text));
    // A text that differs only by blanks at its ends counts as unchanged: "News " for "News"
    // writes nothing.
    if (name == FromQ(old)) return old;
    if (name.empty()) {
        FailCheck(List, platform::LoadStr(sWebpageNameCanTBeEmpty));
        return old;
    }
    const int32_t id = Model->IdAt(row);
    TProgramsFile programs;
    int32_t other = -1;
    // A match with the entry's own id is no clash, so an entry does not block its own renaming.
    if (programs.FindIdByName(ProgramTypeWebpage, name, other) && other != id) {
        FailCheck(List, platform::FmtLoadStr(sWebpageNameSAlreadyExistPlease, {name}));
        return old;
    }
    TProgramRecord record;
    // The stored entry is read first and only its name replaced, so the update writes its other
    // fields back as they were.
    if (!programs.FindById(record, id)) return old;
    record.Name = name;
    if (!programs.UpdateProgram(record, id)) {
        FailCheck(List, ProgramsWriteFailedText());
        return old;
    }
    changed_ = true;
    // The row shows the trimmed name but keeps its place; the list is sorted again only with a
    // later add, properties change or refill.
    return platform::StoredTextToQString(name);
}

}  // namespace config
