#pragma once
// The preview pane: the caption (From, To, Cc and Subject with their titles,
// placed by their widths) and the text of the first selected message, or the
// empty preview. What the pane shows is kept in the items of its pop-up: the
// details state and the HTML state (0 off, 1 on, 2 nothing shown), the text
// part shown and the number of parts (-1 nothing shown).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/models/MessageListModel.h"
#include "app/models/MessagePreview.h"

class QAction;
class QLabel;
class QMenu;
class QObject;
class QTextEdit;
class QWidget;

namespace filtering {
class TMessageRecord;
}

namespace app {

class TPreviewPane {
public:
    struct TControls {
        QWidget* Caption = nullptr;
        // In the order of models::preview::TCaptionLabel.
        std::array<QLabel*, models::preview::CaptionLabelCount> Captions{};
        QTextEdit* Text = nullptr;
        // The pop-up's items that keep the shown state.
        QAction* ShowMessageDetails = nullptr;
        QAction* HtmlAsText = nullptr;
        QAction* ShowNextContentType = nullptr;
        // The pane's pop-up, and View > Message Preview > HTML as plain text.
        QMenu* Menu = nullptr;
        QAction* ViewHtmlAsText = nullptr;
        // The owner of the pane's connections and event hooks.
        QObject* Window = nullptr;
    };
    // What the pane asks of the window.
    struct THooks {
        // The record's fields read into into; false (nothing read) when its
        // account is not in the window.
        std::function<bool(int32_t accountId, int32_t position, uint8_t fields, filtering::TMessageRecord& into)>
            ReadRecord;
        // The first selected row of the message list.
        std::function<std::optional<models::TMessageItemData>()> FirstSelected;
        // How senders show: name, address, or both.
        std::function<uint8_t()> SenderDisplay;
        // After the preview follows the selection.
        std::function<void()> Updated;
        // Stores the message part to show next; false when nothing was
        // stored: the account is not in the window, or the write failed (the
        // file is named in failedFile).
        std::function<bool(int32_t accountId, int32_t position, uint16_t part, std::string& failedFile)>
            WriteChosenPart;
    };

    // Connects the pop-up, the caption and the text to the pane.
    TPreviewPane(TControls controls, THooks hooks);
    ~TPreviewPane();
    TPreviewPane(const TPreviewPane&) = delete;
    TPreviewPane& operator=(const TPreviewPane&) = delete;

    // The first selected message, with the details and HTML settings as
    // they are now, or the empty preview; then the window's Updated.
    void Update();

    // --- The controls' handlers ---
    void rchedtMessagePreviewEnter() { PaintCaption(true); }
    void rchedtMessagePreviewExit() { PaintCaption(false); }
    void pnlMessageTitleClick();
    void pmnuMessagePreviewPopup();
    void pmnuMessagePreviewShowMessageDetailsClick();
    void pmnuMessagePreviewHTMLShowAsFormattedMessageTextClick();
    void pmnuMessagePreviewShowNextContentTypeClick();
    void mnuViewPreviewHTMLShowAsFormattedMessageTextClick();
    // One message; the empty preview when its account has no inbox.
    void Show(int32_t accountId, int32_t position, bool details, bool htmlAsText);
    void Clear();
    // The text's first line at the top.
    void ShowFromTop();
    void PlaceCaptionLabels();
    // The caption in the selection's colours while the text has the focus.
    void PaintCaption(bool focused);
    // Whether the message is the one shown.
    bool Shows(int32_t accountId, int32_t position) const {
        return shows_ && accountId_ == accountId && position_ == position;
    }
    // The next list's first row is shown afresh, whatever the pane shows.
    void Forget() { shows_ = false; }

private:
    TControls controls_;
    THooks hooks_;
    std::unique_ptr<filtering::TMessageRecord> record_;
    bool shows_ = false;
    int32_t accountId_ = 0;
    int32_t position_ = 0;
};

}  // namespace app
