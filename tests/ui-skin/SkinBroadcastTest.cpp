/*
 * Checks how a skin change reaches its receivers: in order of registration, once per entry, and no
 * longer after removal. Recorders write their name and the image into one shared log, so comparing
 * the log checks the receivers and their order together. The last test covers the string built
 * from an image name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/SkinBroadcast.h"

namespace {

// The log belongs to the test and is only pointed to, so that several recorders can write into one
// sequence.
struct Recorder : SkinReceiver {
    Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    int Receive(SkinChangedParam p) override {
        log->push_back(name + ":" + p.bkImage);
        return 1;
    }
    std::vector<std::string>* log;
    std::string name;
};

}  // namespace

TEST(SkinBroadcast, OrderRemovalAndDuplicates) {
    SkinObserver observer;
    std::vector<std::string> log;
    Recorder a(&log, "a"), b(&log, "b");

    // With nobody registered, a broadcast must simply do nothing.
    observer.Broadcast({0, "none"});
    EXPECT_TRUE(log.empty());

    observer.AddReceiver(&a);
    observer.AddReceiver(&b);
    observer.AddReceiver(&a);  // twice: two entries
    // A null receiver is ignored: the broadcast below shows three entries, not four.
    observer.AddReceiver(nullptr);
    observer.Broadcast({0, "x"});
    EXPECT_EQ(log, (std::vector<std::string>{"a:x", "b:x", "a:x"}));

    log.clear();
    observer.RemoveReceiver(&a);  // only the first entry of a goes
    observer.Broadcast({0, "y"});
    EXPECT_EQ(log, (std::vector<std::string>{"b:y", "a:y"}));

    log.clear();
    b.RemoveFromObservers();  // as a closing window does
    observer.RemoveReceiver(&b);  // not registered any more: nothing happens
    observer.RemoveReceiver(nullptr);
    observer.Broadcast({0, "z"});
    EXPECT_EQ(log, (std::vector<std::string>{"a:z"}));
}

TEST(SkinBroadcast, ReceiverThatUnregistersAnotherDuringBroadcast) {
    SkinObserver observer;
    std::vector<std::string> log;
    Recorder later(&log, "later");
    // Logs its own call first and then unregisters the victim, while the broadcast is still going
    // through the receivers.
    struct Closer : Recorder {
        using Recorder::Recorder;
        int Receive(SkinChangedParam p) override {
            Recorder::Receive(p);
            victim->RemoveFromObservers();
            return 1;
        }
        SkinReceiver* victim = nullptr;
    } closer(&log, "closer");
    // Must be set before the broadcast, since Receive uses victim without a null check.
    closer.victim = &later;
    observer.AddReceiver(&closer);
    observer.AddReceiver(&later);
    observer.Broadcast({0, "x"});
    // later was registered second and had not had its turn yet, so its absence shows that a
    // removal counts at once, even within a running broadcast.
    EXPECT_EQ(log, (std::vector<std::string>{"closer:x"}));
    EXPECT_EQ(observer.ReceiverCount(), 1u);
}

TEST(SkinBroadcast, ImageAttribute) {
    EXPECT_EQ(SkinImageAttribute("Skin\\bg2.png"), "file='Skin\\bg2.png' corner='600,200,1,1'");
    // An empty name gives an empty attribute, without the file and corner parts.
    EXPECT_EQ(SkinImageAttribute(""), "");
}
