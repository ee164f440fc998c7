/*
 * Shows the selected message in the preview pane and serves its context menu. Update takes the
 * display choices from the settings and hands the first selected message to Show, which reads the
 * record through the hooks and fills captions and text. Show and Clear also leave the state on the
 * controls, as data of the menu actions and as the text's Tag property; the popup handler sets up
 * the menu from it. Details and HTML choices made in that menu go straight to Show and are not
 * stored, so the next Update returns to the settings.
 */
#include "app/PreviewPane.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTextEdit>

#include "app/AppTexts.h"
#include "app/MainWindowControls.h"
#include "app/models/MessagePreview.h"
#include "app/models/MessageTexts.h"
#include "filtering/MessageRecord.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/DataFile.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"

namespace preview = app::models::preview;
namespace messagetexts = app::models::messagetexts;

namespace app {

// The handlers capture this while their connections end with the window, so the pane must live as
// long as the window can still send these signals and events.
TPreviewPane::TPreviewPane(TControls controls, THooks hooks)
    : controls_(controls), hooks_(std::move(hooks)), record_(std::make_unique<filtering::TMessageRecord>()) {
    QObject* window = controls_.Window;
    const std::pair<QAction*, void (TPreviewPane::*)()> items[] = {
        {controls_.ShowMessageDetails, &TPreviewPane::pmnuMessagePreviewShowMessageDetailsClick},
        {controls_.HtmlAsText, &TPreviewPane::pmnuMessagePreviewHTMLShowAsFormattedMessageTextClick},
        {controls_.ShowNextContentType, &TPreviewPane::pmnuMessagePreviewShowNextContentTypeClick},
        {controls_.ViewHtmlAsText, &TPreviewPane::mnuViewPreviewHTMLShowAsFormattedMessageTextClick},
    };
    // The handler is copied into the lambda because the table is local and gone when the action is
    // triggered.
    for (const auto& [item, handler] : items)
        QObject::connect(item, &QAction::triggered, window, [this, handler = handler] { (this->*handler)(); });
    QObject::connect(controls_.Menu, &QMenu::aboutToShow, window, [this] { pmnuMessagePreviewPopup(); });
    for (QLabel* label : controls_.Captions) {
        label->installEventFilter(new TEventHook(label, [this](QObject*, QEvent* event) {
            if (event->type() == QEvent::MouseButtonPress) pnlMessageTitleClick();
            return false;
        }));
    }
    // The caption labels are placed by hand, not by a layout, so a resize has to place them again.
    // Returning false lets the caption handle the event as usual.
    controls_.Caption->installEventFilter(new TEventHook(controls_.Caption, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) pnlMessageTitleClick();
        if (event->type() == QEvent::Resize) PlaceCaptionLabels();
        return false;
    }));
    controls_.Text->installEventFilter(new TEventHook(controls_.Text, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::FocusIn) rchedtMessagePreviewEnter();
        if (event->type() == QEvent::FocusOut) rchedtMessagePreviewExit();
        return false;
    }));
}

// Defined here, where TMessageRecord is a complete type, as the unique_ptr needs that to delete
// it.
TPreviewPane::~TPreviewPane() = default;

void TPreviewPane::Update() {
    if (const std::optional<models::TMessageItemData> data = hooks_.FirstSelected()) {
        records::TSettings settings;
        Show(data->AccountId, data->RecordPos, settings.GetShowPreviewMessageDetails(),
             settings.GetHTMLShowAsFormattedMessageText());
    } else {
        Clear();
    }
    hooks_.Updated();
}

// Sets the labels out in two lines from their current texts, so it must run after each text
// change. An empty label counts as width 0 and is hidden.
void TPreviewPane::PlaceCaptionLabels() {
    constexpr int kLeft = 4, kFirstLine = 3, kSecondLine = 19;
    const auto& labels = controls_.Captions;
    std::array<int, preview::CaptionLabelCount> widths{};
    for (size_t i = 0; i < labels.size(); ++i) {
        labels[i]->adjustSize();
        widths[i] = labels[i]->text().isEmpty() ? 0 : labels[i]->width();
    }
    const auto lefts = preview::CaptionLabelLefts(widths, kLeft);
    for (size_t i = 0; i < labels.size(); ++i) {
        // Depends on the labels' order: those from clSubjectTitle on go on the second line, those
        // before it on the first.
        const int top = i >= preview::clSubjectTitle ? kSecondLine : kFirstLine;
        labels[i]->move(lefts[i], top);
        labels[i]->resize(std::max(widths[i], 0), labels[i]->height());
        labels[i]->setVisible(!labels[i]->text().isEmpty());
    }
}

void TPreviewPane::Show(int32_t accountId, int32_t position, bool details, bool htmlAsText) {
    filtering::TMessageRecord& record = *record_;
    // The record object is reused between messages, so what the last one left is cleared before
    // reading.
    record.Clear();
    // A record that cannot be read leaves the pane as if nothing were selected, not with the last
    // message still showing.
    if (!hooks_.ReadRecord(accountId, position, preview::ReadFlags(details), record)) {
        Clear();
        return;
    }
    shows_ = true;
    accountId_ = accountId;
    position_ = position;
    const auto& labels = controls_.Captions;
    const std::string sender = messagetexts::SenderText(record.GetFrom(), hooks_.SenderDisplay());
    labels[preview::clFrom]->setText(platform::ShownText(sender));
    labels[preview::clTo]->setText(platform::ShownText(record.GetTo()));
    labels[preview::clCc]->setText(platform::ShownText(record.GetCc()));
    labels[preview::clSubject]->setText(platform::ShownText(record.GetSubject()));
    PlaceCaptionLabels();
    controls_.Text->setPlainText(platform::ShownText(preview::BodyText(record, details, htmlAsText)));
    // The state is 1 for on, 0 for off and 2, set by Clear, for no message. It is kept apart from
    // the check mark, which a click flips and the popup handler may take away.
    controls_.ShowMessageDetails->setData(details ? 1 : 0);
    controls_.HtmlAsText->setData(htmlAsText ? 1 : 0);
    // Tag holds the number of parts; the menu offers the next part only when it is above 1.
    controls_.Text->setProperty("Tag", record.GetPartCount());
    controls_.ShowNextContentType->setData(static_cast<int>(record.chosenPart));
    ShowFromTop();
}

// Scrolling to the cursor would not do: a preview shown again after an
// account node is sized only later, and the cursor's line made visible in its
// old, smaller room stays scrolled off.
void TPreviewPane::ShowFromTop() {
    controls_.Text->moveCursor(QTextCursor::Start);
    // Set after the cursor has moved, because moving it may scroll the view.
    controls_.Text->verticalScrollBar()->setValue(0);
    controls_.Text->horizontalScrollBar()->setValue(0);
}

void TPreviewPane::PaintCaption(bool focused) {
    // Colours come from the application's palette, since the widgets' own were overwritten by
    // earlier calls and no longer hold the normal ones.
    const QPalette source = QApplication::palette();
    const QPalette::ColorRole background = focused ? QPalette::Highlight : QPalette::Button;
    const QPalette::ColorRole text = focused ? QPalette::HighlightedText : QPalette::WindowText;
    for (QWidget* widget : controls_.Captions) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, source.color(background));
        palette.setColor(QPalette::WindowText, source.color(text));
        widget->setPalette(palette);
    }
    QPalette palette = controls_.Caption->palette();
    palette.setColor(QPalette::Window, source.color(background));
    controls_.Caption->setPalette(palette);
}

void TPreviewPane::Clear() {
    shows_ = false;
    // Only the four value labels are emptied; they are then laid out again at width 0.
    for (auto value : {preview::clFrom, preview::clTo, preview::clCc, preview::clSubject})
        controls_.Captions[value]->clear();
    PlaceCaptionLabels();
    controls_.Text->setPlainText(platform::LoadQStr(sNoSelectedMessage));
    controls_.ShowMessageDetails->setData(2);
    controls_.HtmlAsText->setData(2);
    // Neither -1 is a real count or part: this one fails the test for more than one part, and the
    // one below is raised to 0 before use.
    controls_.Text->setProperty("Tag", -1);
    controls_.ShowNextContentType->setData(-1);
    ShowFromTop();
}

// ---------------------------------------------------------------------------
// The controls' handlers

void TPreviewPane::pnlMessageTitleClick() {
    // A hidden widget given the focus would take it later, when it is shown, so a click does
    // nothing then.
    if (controls_.Text->isVisible()) controls_.Text->setFocus();
}

void TPreviewPane::pmnuMessagePreviewPopup() {
    QAction* detailsItem = controls_.ShowMessageDetails;
    const int detailsState = detailsItem->data().toInt();
    detailsItem->setEnabled(detailsState != 2);
    detailsItem->setChecked(detailsState == 1);
    // Stepping through the parts is offered only when details are off and there are at least two
    // parts.
    controls_.ShowNextContentType->setEnabled(detailsState == 0 && controls_.Text->property("Tag").toInt() > 1);
    QAction* html = controls_.HtmlAsText;
    const int htmlState = html->data().toInt();
    bool enabled = false;
    // State 2 skips the selection and the read, so the item stays disabled. The read goes into a
    // local record and leaves the one behind the pane untouched.
    if (const std::optional<models::TMessageItemData> data = htmlState != 2 ? hooks_.FirstSelected() : std::nullopt) {
        filtering::TMessageRecord record;
        if (hooks_.ReadRecord(data->AccountId, data->RecordPos, filtering::ReadHeaderAndParts, record))
            enabled = models::preview::HtmlItemApplies(record, detailsState == 1);
    }
    html->setEnabled(enabled);
    // A disabled item shows no mark even if its data is 1, so the data remains the reliable state.
    html->setChecked(enabled && htmlState == 1);
}

void TPreviewPane::pmnuMessagePreviewShowMessageDetailsClick() {
    // A triggered checkable item has flipped its mark already.
    if (const std::optional<models::TMessageItemData> data = hooks_.FirstSelected())
        Show(data->AccountId, data->RecordPos, controls_.ShowMessageDetails->isChecked(),
             controls_.HtmlAsText->isChecked());
}

void TPreviewPane::pmnuMessagePreviewHTMLShowAsFormattedMessageTextClick() {
    // The same work serves both items, since it passes on both marks as they stand after the
    // click.
    pmnuMessagePreviewShowMessageDetailsClick();
}

void TPreviewPane::pmnuMessagePreviewShowNextContentTypeClick() {
    const std::optional<models::TMessageItemData> data = hooks_.FirstSelected();
    if (!data) return;
    const int chosen = controls_.ShowNextContentType->data().toInt();
    // Raised to 0 before the cast, as -1 would turn into 65535 in 16 bits.
    const uint16_t next = models::preview::NextContentPart(static_cast<uint16_t>(std::max(chosen, 0)),
                                                           controls_.Text->property("Tag").toInt());
    std::string failedFile;
    // The choice is written to the message first, and Show then reads the record again. A failure
    // without a file name ends quietly.
    if (!hooks_.WriteChosenPart(data->AccountId, data->RecordPos, next, failedFile)) {
        if (!failedFile.empty())
            records::ShowMessageWhenUnlocked(platform::TMessageKind::Error,
                                             platform::FmtLoadStr(records::sUnableToWriteFile, {failedFile}));
        return;
    }
    // Takes the states from the data, not the marks, because the popup handler unticks the HTML
    // item when it does not apply.
    Show(data->AccountId, data->RecordPos, controls_.ShowMessageDetails->data().toInt() == 1,
         controls_.HtmlAsText->data().toInt() == 1);
}

void TPreviewPane::mnuViewPreviewHTMLShowAsFormattedMessageTextClick() {
    const bool on = controls_.ViewHtmlAsText->isChecked();
    // Stored before Update, which reads the setting back.
    records::TSettings().SetHTMLShowAsFormattedMessageText(on);
    const int state = controls_.HtmlAsText->data().toInt();
    // Redraws only on a real change: with state 1 and the item switched on, the text and its
    // scroll position stay. State 2 matches neither case, as there is no message to redraw.
    if ((state == 0 && on) || (state == 1 && !on)) Update();
}

}  // namespace app
