// The floor pages' host: the milestones the benchmark reads, and the canvas for the program.
var QuilloryHost = { marks: {}, mark: function (name) { if (!(name in this.marks)) this.marks[name] = performance.now(); } };
var Module = { canvas: document.getElementById("canvas") };
Module.canvas.addEventListener("contextmenu", function (event) { event.preventDefault(); });
