#include "support/recording_presenter.h"

#include <gtest/gtest.h>

namespace tovrel::test {

int RecordingPresenter::present(const QString& text, int style, const QString& title) {
    shown.push_back({text, style, title});
    if (whileOpen) whileOpen();
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    if (style == StyleYesNo) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return ResultNo;
    }
    return ResultOk;
}

std::optional<QString> RecordingPresenter::askText(const QString& title, const QString& label,
                                                   const QString& suggestion) {
    asked.push_back({title, label, suggestion});
    if (m_texts.empty()) {
        ADD_FAILURE() << "unexpected input box: " << label.toStdString();
        return std::nullopt;
    }
    const bool cancelled = !m_texts.front().has_value();
    const QString text = m_texts.front().value_or(QString());
    m_texts.pop_front();
    if (cancelled) return std::nullopt;
    return text;
}

} // namespace tovrel::test
