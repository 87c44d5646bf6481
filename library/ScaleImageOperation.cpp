/*
 * Runs one scaling job on the operation's thread. main returns at once if already cancelled, then
 * scales only when createSourceImageFromRawData yields a picture, leaving scaledImage_ empty
 * otherwise. It tells the delegate only when the operation was not cancelled meanwhile.
 */
#include "library/ScaleImageOperation.h"

#include "media/MediaItem.h"

ScaleImageOperation::ScaleImageOperation(ScaleImageOperationDelegate* delegate, std::shared_ptr<MediaItem> item,
                                         ui::Size targetSize, std::string targetImageName)
    : scaleImageDel_(delegate),
      sourceItem_(std::move(item)),
      targetSize_(targetSize),
      targetImageName_(std::move(targetImageName)) {}

std::optional<OrientedImage> ScaleImageOperation::createSourceImageFromRawData() const { return std::nullopt; }

void ScaleImageOperation::main() {
  if (isCancelled()) return;
  if (auto source = createSourceImageFromRawData()) scaledImage_ = scaleToSize(*source, targetSize_);
  if (!isCancelled() && scaleImageDel_) scaleImageDel_->operationFinishedScale(*this);
}
