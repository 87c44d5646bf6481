#pragma once

class MediaFactory;

// What the shared helpers (DataHelper) ask of the application's media
// library, which lies above them: MediaFactory answers it. Main thread only.
class MediaStore {
 public:
  virtual ~MediaStore() = default;

  // The library itself, for the screens that use its classes.
  virtual MediaFactory* mediaFactory() = 0;
  virtual void refreshCurrentDirectory() = 0;
  // False when the records file could not be written.
  virtual bool saveMediaInfos() = 0;
};
