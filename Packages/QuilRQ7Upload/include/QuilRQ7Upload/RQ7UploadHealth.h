#pragma once

#include <QString>

namespace quil {

// How uploading goes, in one value: the first rule of the station's health
// rules that applies. Equal when the case and its payload are.
struct RQ7UploadHealth {
    enum class Kind { Paused, AccountInvalid, Failing, Unreachable, Sending, Waiting, Idle };
    Kind kind = Kind::Idle;
    int count = 0;   // Paused: waiting; Failing: failed; Sending: sending; Waiting: waiting
    int waiting = 0; // Sending: the rows waiting or failed beside them
    QString text;    // AccountInvalid: the hold; Failing: first failure; Unreachable: the check's reason

    static RQ7UploadHealth paused(int waiting) { return {Kind::Paused, waiting, 0, {}}; }
    static RQ7UploadHealth accountInvalid(QString reason) { return {Kind::AccountInvalid, 0, 0, std::move(reason)}; }
    static RQ7UploadHealth failing(int failed, QString text) { return {Kind::Failing, failed, 0, std::move(text)}; }
    static RQ7UploadHealth unreachable(QString reason) { return {Kind::Unreachable, 0, 0, std::move(reason)}; }
    static RQ7UploadHealth sending(int sending, int waiting) { return {Kind::Sending, sending, waiting, {}}; }
    static RQ7UploadHealth waitingRows(int waiting) { return {Kind::Waiting, waiting, 0, {}}; }
    static RQ7UploadHealth idle() { return {}; }

    friend bool operator==(const RQ7UploadHealth &, const RQ7UploadHealth &) = default;
};

} // namespace quil
