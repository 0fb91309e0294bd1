#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class MainWindow;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QSpinBox;
class QWidget;

// Modeless editor of the main window's preferences. OK and Apply copy the
// controls into the window, re-apply its look and write every preference key;
// the chat background is staged here until then.
class PreferencesDialog : public QDialog
{
    Q_OBJECT

    friend class TestPreferences; // the tests set the controls directly

public:
    explicit PreferencesDialog(MainWindow* mainWindow);
    ~PreferencesDialog() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildInterfacePage();
    QWidget* buildChatPage();
    QWidget* buildNetworkPage();
    void chooseFont();
    void chooseBgImage();
    void chooseBgColor();
    void resetBackground();
    void chooseLogDirectory();

    void applyTheme();
    void updateBgPreview();
    void saveAndApply();

    MainWindow* m_main = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QPushButton* fontBtn = nullptr;
    QComboBox* tsCombo = nullptr;
    QSpinBox* emojiSpin = nullptr;
    QCheckBox* openNewTabCheck = nullptr;
    QLineEdit* completionSuffixEdit = nullptr;
    QSpinBox* completionMinSpin = nullptr;
    QCheckBox* logCheck = nullptr;
    QLineEdit* logPathEdit = nullptr;
    QCheckBox* highlightCheck = nullptr;
    QCheckBox* soundCheck = nullptr;
    QComboBox* userSortCombo = nullptr;
    QCheckBox* autoReconnectCheck = nullptr;
    QSpinBox* reconnectDelaySpin = nullptr;
    QSpinBox* reconnectAttemptsSpin = nullptr;
    QSpinBox* pingIntervalSpin = nullptr;
    QSpinBox* pingTimeoutSpin = nullptr;
    QCheckBox* sslCheck = nullptr;
    QComboBox* authCombo = nullptr;
    QPushButton* bgImageBtn = nullptr;
    QPushButton* bgColorBtn = nullptr;
    QPushButton* bgResetBtn = nullptr;
    QLabel* bgPreview = nullptr;
    QString m_selectedBgImage;
    QColor m_selectedBgColor;
};
