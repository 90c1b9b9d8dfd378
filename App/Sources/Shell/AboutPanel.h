#pragma once

#include <QDialog>

class QLabel;

namespace quil {

class AppVersionInfo;

// The About box: the application's icon and name, "Version " with the
// version and build, and the build's credits (commit, toolchain, channel).
// Its size follows its content and the operator cannot stretch it; it deletes
// itself when closed. Main thread.
class AboutPanel : public QDialog {
    Q_OBJECT
public:
    explicit AboutPanel(const AppVersionInfo &version, QWidget *parent = nullptr);

    QString versionLine() const;
    QString credits() const;

private:
    QLabel *m_version;
    QLabel *m_credits;
};

} // namespace quil
