#pragma once

#include "app/message_presenter.h"

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

// Readable failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tovrel::test {

struct ShownMessage {
    QString text;
    int style;
    QString title;
    bool operator==(const ShownMessage&) const = default;
};

inline void PrintTo(const ShownMessage& message, std::ostream* out) {
    *out << '{' << message.text.toStdString() << ", " << message.style << ", " << message.title.toStdString()
         << '}';
}

struct AskedText {
    QString title;
    QString label;
    QString suggestion;
    bool operator==(const AskedText&) const = default;
};

inline void PrintTo(const AskedText& asked, std::ostream* out) {
    *out << '{' << asked.title.toStdString() << ", " << asked.label.toStdString() << ", "
         << asked.suggestion.toStdString() << '}';
}

// Records every message box and answers it with the answer given in advance (OK when none was
// given for an OK box; a question without a prepared answer fails the test and answers No). Input boxes
// take their texts in advance the same way (nothing stands for Cancel); one not prepared for fails the test.
class RecordingPresenter final : public MessagePresenter {
public:
    void answerNext(int result) { m_answers.push_back(result); }
    void answerTextNext(std::optional<QString> text) { m_texts.push_back(std::move(text)); }
    int present(const QString& text, int style, const QString& title) override;
    std::optional<QString> askText(const QString& title, const QString& label,
                                   const QString& suggestion) override;

    std::vector<ShownMessage> shown;
    std::vector<AskedText> asked;
    // Runs while the box is "open", before it answers.
    std::function<void()> whileOpen;

private:
    std::deque<int> m_answers;
    std::deque<std::optional<QString>> m_texts;
};

} // namespace tovrel::test
