// The canvas's pixel ratio, as SDL asks for it (at the window's making and at each resize): the
// device's, but never finer than the app's design area needs. Past one drawing-buffer pixel per
// design unit the pictures, drawn at the design's size, only grow blurred copies of themselves,
// and a phone's pixel ratio near 3 would make the browser fill twice the pixels for nothing; the
// browser scales the canvas to the screen instead. The canvas view sets Module.canvasFinestRatio
// through canvas_limit_ratio_to_design.
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio: function () {
    var ratio = (typeof devicePixelRatio == "number" && devicePixelRatio) || 1.0;
    var finest = Module["canvasFinestRatio"];
    return typeof finest == "function" ? Math.min(ratio, finest()) : ratio;
  },
  // From now on the ratio is at most one drawing-buffer pixel per unit of a design area of this
  // size shown whole in the canvas; a resize lets SDL take the new ratio.
  canvas_limit_ratio_to_design: function (designWidth, designHeight) {
    Module["canvasFinestRatio"] = function () {
      var canvas = Module["canvas"];
      var w = canvas ? canvas.clientWidth : 0, h = canvas ? canvas.clientHeight : 0;
      return w > 0 && h > 0 ? Math.max(designWidth / w, designHeight / h) : Infinity;
    };
    window.dispatchEvent(new Event("resize"));
  },
});
