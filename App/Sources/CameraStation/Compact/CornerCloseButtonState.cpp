/*
 * Stores the flag before signalling, so a slot that reads hovering() sees the new value.
 */
#include "CameraStation/Compact/CornerCloseButtonState.h"

namespace quil {

void CornerCloseButtonState::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    Q_EMIT hoveringChanged(m_hovering);
}

} // namespace quil
