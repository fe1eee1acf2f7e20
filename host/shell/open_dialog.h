// The Open dialog: a location (URL or file) typed in or chosen with the file dialog.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vexel::shell {

// The filter of the movie-file dialogs.
extern const char* const kMovieFileFilter;

class OpenDialog : public QDialog {
    Q_OBJECT
public:
    // Browse starts in `startFolder` when it still exists.
    explicit OpenDialog(QWidget* parent, const QString& startFolder = QString());

    QString location() const;
    QLineEdit* locationField() const { return location_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* browseButton() const { return browse_; }

private:
    void browse();

    QLineEdit* location_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* browse_ = nullptr;
    QString startFolder_;
};

}  // namespace vexel::shell
