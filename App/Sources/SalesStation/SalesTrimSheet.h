#pragma once

#include "Common/MovieTrimSheet.h"

namespace quil {

class SalesStationModel;

// The trim sheet for the movie being bought: a save writes the chosen range
// as the model's trimmed copy of the selected movie and tells the model,
// which then closes the sheet; with no movie selected a save does nothing.
// Cancel tells the model to go on with the whole movie. Main thread; the
// model outlives the sheet.
class SalesTrimSheet : public MovieTrimSheet {
    Q_OBJECT
public:
    SalesTrimSheet(SalesStationModel &model, QUrl sourceURL, MoviePlayer::AudioOutput audio,
                   QWidget *parent = nullptr);
};

} // namespace quil
