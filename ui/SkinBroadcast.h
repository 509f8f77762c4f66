#pragma once
// The skin-change broadcast: one process-wide observer with which windows that
// show the skin background register a receiver; the main window broadcasts
// every new skin to them in order of registration.
#include <windows.h>

#include <map>
#include <string>

struct SkinChangedParam {
    DWORD bkColor = 0;    // ARGB
    std::string bkImage;  // relative to the skin folder; "" for a colour skin
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase;

template <typename ReturnT, typename ParamT>
class ObserverImplBase {
public:
    virtual void AddReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
    virtual void RemoveReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
    virtual ReturnT Broadcast(ParamT param) = 0;
    virtual ReturnT Notify(ParamT param) = 0;
    virtual ~ObserverImplBase() = default;
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase {
public:
    virtual void AddObserver(ObserverImplBase<ReturnT, ParamT>* observer) = 0;
    virtual void RemoveFromObservers() = 0;
    virtual ReturnT Receive(ParamT param) = 0;
    virtual ReturnT Respond(ParamT param, ObserverImplBase<ReturnT, ParamT>* observer) = 0;
    virtual ~ReceiverImplBase() = default;
};

template <typename ReturnT, typename ParamT>
class ObserverImpl : public ObserverImplBase<ReturnT, ParamT> {
public:
    using Receiver = ReceiverImplBase<ReturnT, ParamT>;

    void AddReceiver(Receiver* receiver) override {
        if (!receiver) return;
        receivers[receiverCount] = receiver;
        receiver->AddObserver(this);
        ++receiverCount;
    }
    void RemoveReceiver(Receiver* receiver) override {
        if (!receiver) return;
        for (auto it = receivers.begin(); it != receivers.end(); ++it) {
            if (it->second == receiver) {
                receivers.erase(it);
                return;
            }
        }
    }
    ReturnT Broadcast(ParamT param) override {
        // A receiver may close its window while being called: walk a copy.
        std::map<int, Receiver*> snapshot = receivers;
        for (auto& entry : snapshot) {
            if (StillRegistered(entry.first, entry.second)) entry.second->Receive(param);
        }
        return ReturnT();
    }
    ReturnT Notify(ParamT param) override {
        std::map<int, Receiver*> snapshot = receivers;
        for (auto& entry : snapshot) {
            if (StillRegistered(entry.first, entry.second)) entry.second->Respond(param, this);
        }
        return ReturnT();
    }
    size_t ReceiverCount() const { return receivers.size(); }

private:
    bool StillRegistered(int key, Receiver* receiver) const {
        auto it = receivers.find(key);
        return it != receivers.end() && it->second == receiver;
    }

    std::map<int, Receiver*> receivers;
    int receiverCount = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl : public ReceiverImplBase<ReturnT, ParamT> {
public:
    using Observer = ObserverImplBase<ReturnT, ParamT>;

    void AddObserver(Observer* observer) override {
        observers[observerCount] = observer;
        ++observerCount;
    }
    void RemoveFromObservers() override {
        for (auto& entry : observers) entry.second->RemoveReceiver(this);
    }
    ReturnT Receive(ParamT) override { return ReturnT(); }
    ReturnT Respond(ParamT, Observer*) override { return ReturnT(); }

private:
    std::map<int, Observer*> observers;
    int observerCount = 0;
};

using SkinObserver = ObserverImpl<int, SkinChangedParam>;
using SkinReceiver = ReceiverImpl<int, SkinChangedParam>;

extern SkinObserver g_skinObserver;
extern std::string g_skinImage;  // "" until the main window applies the saved skin
extern DWORD g_skinBkColor;

// "file='<image>' corner='600,200,1,1'", the background attribute of a skin image;
// "" for an empty image.
std::string SkinImageAttribute(const std::string& image);

class CPaintManagerUI;

// Shows a skin on the window's control "bg" (image attribute or none, and the
// colour); a window without "bg" shows nothing different.
void ApplySkinBackground(CPaintManagerUI& manager, const std::string& skinImage, DWORD skinBkColor);

// What every receiving window's Receive does: keep the new skin in the
// window's own fields, show it on "bg", and answer 1.
int ReceiveSkinChange(CPaintManagerUI& manager, const SkinChangedParam& param,
                      std::string& skinImage, DWORD& skinBkColor);
