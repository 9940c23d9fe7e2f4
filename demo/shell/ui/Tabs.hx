package ui;

import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormatAlign;

/** A segmented switch: one segment per form or page, one of them selected. */
class Tabs extends Sprite {
	var w:Float;
	var captions:Array<TextField> = [];
	var onSelect:Int->Void;

	public var selected(default, null):Int = 0;

	public function new(labels:Array<String>, width:Float, onSelect:Int->Void, fontSize:Int = 15) {
		super();
		this.w = width;
		this.onSelect = onSelect;
		buttonMode = true;
		useHandCursor = true;
		mouseChildren = false;
		var segment = width / labels.length;
		for (i in 0...labels.length) {
			var t = new TextField();
			t.defaultTextFormat = Theme.format(fontSize, Theme.MUTED, true, TextFormatAlign.CENTER);
			t.selectable = false;
			t.mouseEnabled = false;
			t.width = segment;
			t.x = i * segment;
			// Autosize keeps the centre of the width given before the text.
			t.autoSize = TextFieldAutoSize.CENTER;
			t.text = labels[i];
			t.y = Math.round((40 - t.height) / 2);
			captions.push(t);
			addChild(t);
		}
		addEventListener(MouseEvent.CLICK, function(e:MouseEvent) {
			var i = Std.int(e.localX / segment);
			if (i >= 0 && i < captions.length && i != selected)
				onSelect(i);
		});
		select(0);
	}

	public function select(index:Int):Void {
		selected = index;
		var segment = w / captions.length;
		graphics.clear();
		graphics.beginFill(Theme.TAB_IDLE);
		graphics.drawRoundRect(0, 0, w, 40, 12, 12);
		graphics.endFill();
		graphics.beginFill(Theme.ACCENT);
		graphics.drawRoundRect(index * segment + 3, 3, segment - 6, 34, 10, 10);
		graphics.endFill();
		for (i in 0...captions.length)
			captions[i].textColor = i == index ? 0xFFFFFF : Theme.MUTED;
	}
}
