#pragma once

#include "Settings/SettingsImportStore.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace quil {

// The frame both import reviews share: title, subtitle, the list of what the
// import will do, a footer that shows the last failure, and Cancel / Import.
// Nothing changes before Import; a failed import keeps the sheet open with the
// reason, and `onDone` hears true after an import and false after Cancel only.
// Main thread.
class ImportReviewSheet : public QDialog {
    Q_OBJECT
public:
    QTreeWidget *list() const { return m_list; }
    QPushButton *importButton() const { return m_import; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *footerLabel() const { return m_footer; }
    const std::optional<QString> &failure() const { return m_failure; }

    // The Import button's action.
    void performImport();

    static QString footerHint();

protected:
    ImportReviewSheet(SettingsImportStore store, std::function<void(bool)> onDone, QWidget *parent);

    // Fills the sheet; the subclass calls it once its request is in place.
    void build(const QString &title, const QString &subtitle, int importCount);
    // "Will be imported (N)", always shown, keys in ascending order.
    void addValuesSection(const QVariantMap &values);
    void addRowsSection(const QString &header, const QList<std::pair<QString, QString>> &rows);
    void addTextSection(const QString &header, const QString &text);

    // Throws PlatformError when nothing could be imported.
    virtual void runImport(SettingsImportStore &store) = 0;
    virtual QString failurePrefix() const = 0;

private:
    void showFailure(const QString &text);

    SettingsImportStore m_store;
    std::function<void(bool)> m_onDone;
    std::optional<QString> m_failure;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QTreeWidget *m_list = nullptr;
    QLabel *m_footer = nullptr;
    QPushButton *m_import = nullptr;
};

} // namespace quil
