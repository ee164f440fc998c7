#pragma once
// A checker that belongs to one text control of a dialog (its owner): trims
// the control's "text" property, demands a minimum length, lets the dialog
// add its own test, and on failure focuses the control and shows a warning.
#include <QObject>
#include <functional>
#include <string>

class QWidget;

namespace netlib {

// The dialog's own test: may clear valid and set the message.
using TCheckEvent = std::function<void(QObject* sender, bool& valid, std::string& errMsg)>;
using TGetColRestricInfoEvent = std::function<void(QObject* sender)>;

class TBWKStrCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(int MinLength READ MinLength WRITE SetMinLength)
    Q_PROPERTY(bool LTrim MEMBER LTrim)
    Q_PROPERTY(bool RTrim MEMBER RTrim)

public:
    // The checker becomes a child of the owner control and checks it.
    explicit TBWKStrCheck(QWidget* owner);

    int MinLength() const { return minLength_; }
    void SetMinLength(int value) { minLength_ = value < 0 ? 0 : value; }
    bool LTrim = false;
    bool RTrim = false;
    TCheckEvent OnCheck;
    TGetColRestricInfoEvent OnGetTextColRestricInfo;

    QWidget* OwnerControl() const { return owner_; }

    // The whole check, with the warning box on failure.
    virtual bool Check(bool setFocus, bool selectAll);
    // Meant for the owner when it loses the focus: trims its text.
    virtual void DoOwnerExit();
    // Meant for the owner after it has been loaded: fires OnGetTextColRestricInfo.
    virtual void DoOwnerLoaded();

protected:
    virtual void DoCheck(bool& valid, std::string& message);
    void TrimText();

private:
    QWidget* owner_;
    int minLength_ = 0;
};

// Runs the checkers of the parent's child controls in child order (a
// control's checker: its property "BWKCheck" or a checker it owns; else that
// of the object in its property "Edit"); stops at the first failure.
// recursive: the children of a control that passed are checked too.
bool CheckBWKCtrls(QWidget* parent, bool setFocus, bool selectAll, bool recursive);

}  // namespace netlib
