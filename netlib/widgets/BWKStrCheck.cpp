/*
 * Validates the text of input widgets and warns the user about the first one that fails.
 * CheckBWKCtrls walks a widget tree, finds the checker belonging to each control and runs its
 * Check, which trims the text, applies the length rule and then asks the OnCheck handler. Text is
 * read and written through the Qt property "text", so no particular widget class is required.
 */
#include "netlib/widgets/BWKStrCheck.h"

#include <QVariant>
#include <QWidget>

#include "netlib/BWKResource.h"
#include "netlib/BWKVerInfo.h"
#include "netlib/widgets/BWKWidgetUtils.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"

namespace netlib {

namespace {

// Covers the space and the control characters below it, such as tab and line breaks.
bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

QString TextOf(QWidget* w) { return w ? w->property("text").toString() : QString(); }

// The "BWKCheck" property takes precedence over a child checker. Only direct children are
// searched, so a container does not pick up the checker of a control nested inside it.
TBWKStrCheck* CheckerOf(QObject* control) {
    if (!control) return nullptr;
    QVariant v = control->property("BWKCheck");
    if (v.isValid())
        if (auto* c = qobject_cast<TBWKStrCheck*>(v.value<QObject*>())) return c;
    return control->findChild<TBWKStrCheck*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

// The owner is also the QObject parent, so Qt deletes the checker together with the widget.
TBWKStrCheck::TBWKStrCheck(QWidget* owner) : QObject(owner), owner_(owner) {}

void TBWKStrCheck::TrimText() {
    if (!owner_) return;
    if (LTrim) {
        QString t = TextOf(owner_);
        qsizetype i = 0;
        while (i < t.size() && IsBlankOrControl(t[i])) ++i;
        owner_->setProperty("text", t.mid(i));
    }
    if (RTrim) {
        // The text is read again here so that the result of the left trim is kept.
        QString t = TextOf(owner_);
        qsizetype n = t.size();
        while (n > 0 && IsBlankOrControl(t[n - 1])) --n;
        owner_->setProperty("text", t.left(n));
    }
}

void TBWKStrCheck::DoCheck(bool& valid, std::string& message) {
    // Trimming comes first, so with both trims on, a text of blanks counts as empty.
    TrimText();
    // A minimum of zero or less turns the rule off, and an empty text is then accepted.
    if (minLength_ <= 0) return;
    QString t = TextOf(owner_);
    if (t.isEmpty()) {
        message = platform::LoadStr(Bwkresource::FieldCannotBeEmpty);
        valid = false;
    } else if (t.size() < minLength_) {
        message = platform::FmtLoadStr(Bwkresource::FieldMinLengthBreach, {minLength_});
        valid = false;
    }
}

bool TBWKStrCheck::Check(bool setFocus, bool selectAll) {
    bool valid = true;
    std::string message;
    DoCheck(valid, message);
    // The handler runs only when the length rule has passed, and can still reject the text by
    // changing valid and message.
    if (valid && OnCheck) OnCheck(owner_, valid, message);
    if (!valid) {
        // Focus and selection are set before the message is shown.
        if (setFocus) CtrlSetFocus(owner_);
        if (selectAll) CtrlSelAll(owner_);
        TBWKAppVerInfo info;
        platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, info.GetPreDefKeyString(viProductName),
                                        message);
    }
    return valid;
}

void TBWKStrCheck::DoOwnerExit() { TrimText(); }

void TBWKStrCheck::DoOwnerLoaded() {
    // Lets the handler configure this checker once its owner is loaded.
    if (OnGetTextColRestricInfo) OnGetTextColRestricInfo(this);
}

bool CheckBWKCtrls(QWidget* parent, bool setFocus, bool selectAll, bool recursive) {
    if (!parent) return true;
    for (QObject* child : parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control) continue;
        TBWKStrCheck* checker = CheckerOf(control);
        if (!checker) {
            // A control without its own checker may expose an inner editor through its "Edit"
            // property; that editor's checker is used then.
            QVariant edit = control->property("Edit");
            if (edit.isValid()) checker = CheckerOf(edit.value<QObject*>());
        }
        // Stops at the first failure, so one pass shows at most one warning. A control is checked
        // before its own children.
        if (checker && !checker->Check(setFocus, selectAll)) return false;
        if (recursive && !CheckBWKCtrls(control, setFocus, selectAll, true)) return false;
    }
    return true;
}

}  // namespace netlib
