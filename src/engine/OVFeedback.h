#pragma once

#include "engine/DelegateList.h"
#include "platform/foundation/Object.h"

#include <memory>
#include <string>
#include <vector>

class EngineContext;

class OVFeedbackItemPro {
public:
    virtual ~OVFeedbackItemPro() = default;
    virtual void ovfbScoreSetEvent() {}
};

// One scored question of the feedback form.
class OVFeedbackItem : public platform::Object, public DelegatingService<OVFeedbackItemPro> {
public:
    enum class ItemId { productSatisfaction, usefulness };
    static constexpr ItemId feedbackItemIdProductSatisfaction = ItemId::productSatisfaction;
    static constexpr ItemId feedbackItemIdUsefulness = ItemId::usefulness;
    static constexpr int feedbackItemScoreNone = 0;
    // Scores go from 1 to this.
    static constexpr int highestScore = 5;

    explicit OVFeedbackItem(ItemId itemId) : itemId_(itemId) {}
    ItemId itemId() const { return itemId_; }
    int score() const { return score_; }
    // A score outside 1 to highestScore takes the answer back (none).
    void setScore(int score);

private:
    ItemId itemId_;
    int score_ = feedbackItemScoreNone;
};

class OVFeedbackPro {
public:
    virtual ~OVFeedbackPro() = default;
    // The service took the feedback, or not: `code` is its HTTP status, or -1 unreachable,
    // -2 too slow, -3 an answer that cannot be read.
    virtual void ovfbSubmitComplete(bool /*success*/, int /*code*/) {}
};

// The user's feedback on the product: two scored questions, a type, comments, submitted to
// the support service ("/feedback") as an XML property-list dictionary.
class OVFeedback : public platform::Object,
                   public DelegatingService<OVFeedbackPro>,
                   public std::enable_shared_from_this<OVFeedback> {
public:
    // The types, by index: none chosen, install and setup, ease of use, network, calls and
    // messages, performance, other.
    static constexpr int typeCount = 7;

    static std::shared_ptr<OVFeedback> create();
    explicit OVFeedback(std::shared_ptr<EngineContext> context);

    const std::vector<std::shared_ptr<OVFeedbackItem>>& feedbackItems() const { return items_; }
    std::string privacyPolicyUrl() const;
    int feedbackType() const { return type_; }
    // An index outside the types is taken as none chosen.
    void setFeedbackType(int type);
    const std::string& comments() const { return comments_; }
    void setComments(std::string comments) { comments_ = std::move(comments); }
    // Something was answered (a type or a score) and nothing is being sent or was sent.
    bool canSubmit() const;
    // Posts the feedback; the delegates hear ovfbSubmitComplete. After a failure it may be
    // submitted again.
    void submit();
    bool isSubmitting() const { return submitting_; }
    bool wasSubmitted() const { return submitted_; }

private:
    std::shared_ptr<EngineContext> context_;
    std::vector<std::shared_ptr<OVFeedbackItem>> items_;
    int type_ = 0;
    std::string comments_;
    bool submitting_ = false;
    bool submitted_ = false;
};
