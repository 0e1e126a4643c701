#pragma once

// Watches one X client from outside through the server's RECORD extension: every request it makes, every
// reply it waits for and every error it is sent. Header-only, for test programs that link X11 and Xtst.

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace twxtest
{
class XRequestRecorder
{
public:
    struct Error
    {
        int code;
        int request;
        unsigned long resource;
    };

    // Records the client that owns the resource (a window it made, say), from now until stop().
    explicit XRequestRecorder(XID clientResource)
    {
        control = XOpenDisplay(nullptr);
        data = XOpenDisplay(nullptr);
        int major = 0, minor = 0;
        if (control == nullptr || data == nullptr || !XRecordQueryVersion(control, &major, &minor))
            return;
        XRecordRange* range = XRecordAllocRange();
        range->core_requests = {1, 127};
        range->core_replies = {1, 127};
        range->ext_requests.ext_major = {128, 255};
        range->ext_requests.ext_minor = {0, 65535};
        range->ext_replies.ext_major = {128, 255};
        range->ext_replies.ext_minor = {0, 65535};
        range->errors = {0, 255};
        XRecordClientSpec client = clientResource;
        context = XRecordCreateContext(control, 0, &client, 1, &range, 1);
        XFree(range);
        XSync(control, False);
        if (context == 0)
            return;
        worker = std::thread(
            [this] {
                XRecordEnableContext(data, context, &XRequestRecorder::intercept,
                                     reinterpret_cast<XPointer>(this));
            });
        // Recording starts once the server has the context enabled: a request of the recorded client
        // made after this is seen.
        std::unique_lock<std::mutex> lock(mutex);
        started.wait(lock, [this] { return enabled; });
    }

    ~XRequestRecorder()
    {
        stop();
        if (context != 0)
            XRecordFreeContext(control, context);
        if (data != nullptr)
            XCloseDisplay(data);
        if (control != nullptr)
            XCloseDisplay(control);
    }

    bool recording() const { return context != 0; }

    // Ends the recording once the server has handed over everything it recorded until now.
    void stop()
    {
        if (!worker.joinable())
            return;
        XRecordDisableContext(control, context);
        XSync(control, False);
        worker.join();
    }

    // Requests of the client that waited for a reply, by major opcode (what the server answered).
    std::map<int, int> repliesByRequest() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::map<int, int> result;
        for (const int opcode : answered)
            ++result[opcode];
        return result;
    }
    int replies() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return (int)answered.size();
    }
    // Requests made, by major opcode.
    std::map<int, int> requests() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::map<int, int> result;
        for (const auto& request : sent)
            ++result[request.second];
        return result;
    }
    std::vector<Error> errors() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return failed;
    }
    // Forgets what was recorded so far; the recording goes on.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        sent.clear();
        answered.clear();
        failed.clear();
    }

private:
    // The request a reply answers: the server numbers a request it records sometimes as its own
    // sequence number, sometimes as the one before, so the last request recorded up to the reply's
    // number is taken (0 when none was recorded).
    int opcodeOf(unsigned long replySequence) const
    {
        for (auto request = sent.rbegin(); request != sent.rend(); ++request)
            if (request->first <= replySequence)
                return request->second;
        return 0;
    }

    static void intercept(XPointer self, XRecordInterceptData* d)
    {
        auto& r = *reinterpret_cast<XRequestRecorder*>(self);
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (d->category == XRecordStartOfData)
                r.enabled = true;
            else if (d->category == XRecordFromClient && d->data != nullptr)
                r.sent.emplace_back(d->client_seq, d->data[0]);
            else if (d->category == XRecordFromServer && d->data != nullptr)
            {
                if (d->data[0] == X_Reply)
                    r.answered.push_back(r.opcodeOf(d->client_seq));
                else if (d->data[0] == X_Error)
                {
                    const auto* e = reinterpret_cast<const xError*>(d->data);
                    r.failed.push_back({e->errorCode, e->majorCode, (unsigned long)e->resourceID});
                }
            }
        }
        if (d->category == XRecordStartOfData)
            r.started.notify_all();
        XRecordFreeData(d);
    }

    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    std::thread worker;
    mutable std::mutex mutex;
    std::condition_variable started;
    bool enabled = false;
    std::vector<std::pair<unsigned long, int>> sent; // sequence number and major opcode
    std::vector<int> answered;                       // the opcodes of the requests answered
    std::vector<Error> failed;
};
} // namespace twxtest
