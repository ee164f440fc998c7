#include "app/PreviewPane.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>

#include "app/AppTexts.h"
#include "app/models/MessageTexts.h"
#include "filtering/MessageRecord.h"
#include "platform/QtText.h"
#include "records/Settings.h"

namespace preview = app::models::preview;
namespace messagetexts = app::models::messagetexts;

namespace app {

TPreviewPane::TPreviewPane(TControls controls, THooks hooks)
    : controls_(controls), hooks_(std::move(hooks)), record_(std::make_unique<filtering::TMessageRecord>()) {}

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
        const int top = i >= preview::clSubjectTitle ? kSecondLine : kFirstLine;
        labels[i]->move(lefts[i], top);
        labels[i]->resize(std::max(widths[i], 0), labels[i]->height());
        labels[i]->setVisible(!labels[i]->text().isEmpty());
    }
}

void TPreviewPane::Show(int32_t accountId, int32_t position, bool details, bool htmlAsText) {
    filtering::TMessageRecord& record = *record_;
    record.Clear();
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
    controls_.ShowMessageDetails->setData(details ? 1 : 0);
    controls_.HtmlAsText->setData(htmlAsText ? 1 : 0);
    controls_.Text->setProperty("Tag", record.GetPartCount());
    controls_.ShowNextContentType->setData(static_cast<int>(record.chosenPart));
    ShowFromTop();
}

// Scrolling to the cursor would not do: a preview shown again after an
// account node is sized only later, and the cursor's line made visible in its
// old, smaller room stays scrolled off.
void TPreviewPane::ShowFromTop() {
    controls_.Text->moveCursor(QTextCursor::Start);
    controls_.Text->verticalScrollBar()->setValue(0);
    controls_.Text->horizontalScrollBar()->setValue(0);
}

void TPreviewPane::PaintCaption(bool focused) {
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
    for (auto value : {preview::clFrom, preview::clTo, preview::clCc, preview::clSubject})
        controls_.Captions[value]->clear();
    PlaceCaptionLabels();
    controls_.Text->setPlainText(platform::LoadQStr(sNoSelectedMessage));
    controls_.ShowMessageDetails->setData(2);
    controls_.HtmlAsText->setData(2);
    controls_.Text->setProperty("Tag", -1);
    controls_.ShowNextContentType->setData(-1);
    ShowFromTop();
}

}  // namespace app
