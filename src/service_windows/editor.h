#pragma once

#include "runtime/http.h"
#include "services/services_file.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tovrel {

class App;

// The editor of one service box: every field of its entry, a test that sends the request as a tick would,
// and saving into the user's services file.
class ServiceEditor final : public QDialog {
    Q_OBJECT
public:
    // Opens the editor of box number (1..21) filled from an entry.
    static ServiceEditor* open(App& app, int number, const ServiceConfig& config);

    // The entry the fields describe, or what is wrong with them.
    std::optional<QString> readFields(ServiceConfig& config) const;

    void test();
    void save();
    // Close box, Esc and 取消: during a test, its request is cancelled and the editor closes after it.
    void reject() override;

private:
    ServiceEditor(App& app, int number);
    void fill(const ServiceConfig& config);
    void fillFromGallery(int index);

    App& m_app;
    int m_number;
    QComboBox* m_gallery;
    QLineEdit* m_name;
    QComboBox* m_method;
    QLineEdit* m_request;
    QPlainTextEdit* m_headers;
    QComboBox* m_bodyKind;
    QPlainTextEdit* m_body;
    QLineEdit* m_answer;
    QPlainTextEdit* m_regexes;
    QLabel* m_result;
    HttpCancel* m_testing = nullptr;
    bool m_closeAfterTest = false;
};

} // namespace tovrel
