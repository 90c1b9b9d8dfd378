#include "CameraStation/Operator/OperatorPrompt.h"
#include "CameraStation/Operator/OperatorPromptKind.h"

#include <gtest/gtest.h>

using namespace quil;

namespace {

OperatorPrompt::Action action(const char *title, OperatorPrompt::Action::Role role)
{
    OperatorPrompt::Action made;
    made.title = QString::fromLatin1(title);
    made.role = role;
    return made;
}

TEST(OperatorPrompt, EscapeRunsTheFirstCancelElseTheOnlyAction)
{
    using Role = OperatorPrompt::Action::Role;
    struct Case {
        const char *what;
        QList<OperatorPrompt::Action> actions;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"first cancel", {action("A", Role::defaultAction), action("B", Role::cancel), action("C", Role::cancel)}, QStringLiteral("B")},
        {"only action", {action("A", Role::defaultAction)}, QStringLiteral("A")},
        {"no cancel among two", {action("A", Role::defaultAction), action("B", Role::plain)}, std::nullopt},
        {"no actions", {}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const OperatorPrompt prompt{QStringLiteral("t"), QStringLiteral("m"), c.actions};
        const auto cancel = prompt.cancelAction();
        EXPECT_EQ(cancel ? std::optional(cancel->title) : std::nullopt, c.expected);
    }
    EXPECT_NE(action("A", Role::plain).id, action("A", Role::plain).id);
}

TEST(OperatorPromptKind, ConfirmationsCompareByIdentifier)
{
    const auto id = QUuid::createUuid();
    EXPECT_EQ(OperatorPromptKind::confirmation(id), OperatorPromptKind::confirmation(id));
    EXPECT_NE(OperatorPromptKind::confirmation(id), OperatorPromptKind::confirmation(QUuid::createUuid()));
    EXPECT_EQ(OperatorPromptKind::trim(), OperatorPromptKind::trim());
    EXPECT_NE(OperatorPromptKind::trim(), OperatorPromptKind::encoderMissing());
    EXPECT_NE(OperatorPromptKind::customerEntry(), OperatorPromptKind::recordingInterrupted());
}

} // namespace
