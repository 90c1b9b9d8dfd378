/*
 * Forwards the public recording calls to one recorder, created with this object and shared by
 * pointer; no other state is kept here.
 */
#include "QuilPlatform/CaptureMovieFileOutput.h"

#include "CaptureMovieRecorder.h"

namespace quil {

CaptureMovieFileOutput::CaptureMovieFileOutput() : m_recorder(std::make_shared<capture::MovieRecorder>()) {}

CaptureMovieFileOutput::~CaptureMovieFileOutput() = default;

void CaptureMovieFileOutput::startRecording(const QString &path, FinishHandler onFinish)
{
    m_recorder->start(path, std::move(onFinish));
}

// Returns before the file is complete; the finish handler given to startRecording reports that.
void CaptureMovieFileOutput::stopRecording()
{
    m_recorder->stop();
}

bool CaptureMovieFileOutput::isRecording() const
{
    return m_recorder->isRecording();
}

// Not a plain getter: each call ends one measuring period and starts the next.
std::vector<float> CaptureMovieFileOutput::audioChannelPowerLevels()
{
    return m_recorder->takePowerLevels();
}

quint64 CaptureMovieFileOutput::recordedFrameCount() const
{
    return m_recorder->recordedFrameCount();
}

quint64 CaptureMovieFileOutput::droppedFrameCount() const
{
    return m_recorder->droppedFrameCount();
}

} // namespace quil
