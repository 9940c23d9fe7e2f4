/**
	One entry of the shell's media list: the file as it lies in the host's
	content folder of its type (disguised extension included), the media
	type, the object name and what the list shows.

	The host splits "open_file" at blanks and reads only the first word of the
	object name, and it splits "save_file" at ";" and drops an empty last
	field: so the file name and the object name must be single words without
	";" or '"'. isSendable() says whether an entry keeps to that.
**/
class MediaItem {
	public var fileName(default, null):String;
	public var type(default, null):String;
	public var objectName(default, null):String;
	public var caption(default, null):String;

	public function new(fileName:String, type:String, objectName:String, caption:String) {
		this.fileName = fileName;
		this.type = type;
		this.objectName = objectName;
		this.caption = caption;
	}

	public function isSendable():Bool {
		return isWord(fileName) && isWord(objectName) && MediaTypes.titleOf(type) != null;
	}

	/** "Анимация", "Видео"…: the host's title of the type. */
	public function typeTitle():String {
		var title = MediaTypes.titleOf(type);
		return title == null ? type : title;
	}

	static function isWord(text:String):Bool {
		if (text == null || text == "")
			return false;
		for (i in 0...text.length) {
			var c = text.charCodeAt(i);
			if (c <= 0x20 || c == ";".code || c == '"'.code || c == "&".code || c == "|".code)
				return false;
		}
		return true;
	}
}
