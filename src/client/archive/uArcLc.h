#pragma once

#include <QWidget>

namespace vl {

class TfArcLc;

// "Архив": the operations archive in a child window of the main window. There is never more
// than one; closing it frees it. Opened and refreshed through ShowArchive and RefreshArchive.
class TArcLc : public QWidget {
    Q_OBJECT

public:
    explicit TArcLc(QWidget *parent = nullptr);
    ~TArcLc() override;

    // The open archive window; nullptr when there is none.
    static TArcLc *instance();

    TfArcLc *fArcLc;
};

} // namespace vl
