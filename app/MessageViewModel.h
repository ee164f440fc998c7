#pragma once
// The message list's model as the window shows it: the rows' pictures and
// bold unread rows on top of the row model.
#include <QFont>
#include <QIcon>
#include <array>

#include "app/models/MessageListModel.h"

namespace app {

class TMessageViewModel : public app::models::TMessageListModel {
    Q_OBJECT
public:
    explicit TMessageViewModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The list's pictures: 0 friend, 1 error message sent, 2 complaint sent,
    // 3 possible spam, 4 spam.
    static QIcon Picture(int index);
    void SetFont(const QFont& font);

private:
    QFont bold_;
    bool hasFont_ = false;
};

}  // namespace app
