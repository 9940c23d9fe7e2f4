package ui;

import flash.display.Sprite;
import flash.text.TextFormatAlign;

/** The course's media list: open one in the host's viewer, or save copies to the personal folder. */
class MediaPanel extends Sprite {
	public var list(default, null):ListBox;
	public var open(default, null):Button;
	public var saveOne(default, null):Button;
	public var saveAll(default, null):Button;

	public function new(items:Array<MediaItem>, width:Float, onOpen:Void->Void, onSaveOne:Void->Void, onSaveAll:Void->Void) {
		super();
		list = new ListBox([
			{title: Texts.COLUMN_OBJECT, width: 330},
			{title: Texts.COLUMN_TYPE, width: 140},
			{title: Texts.COLUMN_FILE, width: width - 24 - 470},
		], width, 7, function(_) onOpenEnabled());
		list.setRows([for (i in items) [i.caption, i.typeTitle(), i.fileName]], "");
		addChild(list);

		var y = 8 * 26 + 16;
		open = new Button(Texts.OPEN, 160, 38, Primary, onOpen);
		saveOne = new Button(Texts.SAVE_ONE, 190, 38, Secondary, onSaveOne);
		saveOne.x = 170;
		saveAll = new Button(Texts.SAVE_ALL, 160, 38, Secondary, onSaveAll);
		saveAll.x = width - 160;
		for (b in [open, saveOne, saveAll]) {
			b.y = y;
			addChild(b);
		}
		var hint = Theme.paragraph(Texts.MEDIA_HINT, width, 12, Theme.MUTED, TextFormatAlign.LEFT);
		hint.y = y + 48;
		addChild(hint);
		onOpenEnabled();
	}

	function onOpenEnabled():Void {
		var chosen = list.selected >= 0;
		open.enabled = chosen;
		saveOne.enabled = chosen;
	}
}
