/**
	One file of the personal folder as the host lists it: a label made of the
	media type and the rest of the file name from its first "_" on
	("video_Падение.rte"); a file whose name starts with no title of a media
	type comes without type ("_Тест 1.html"), and one without "_" as an empty
	label.
**/
class FileEntry {
	/** The type's title, or null when the label names no known type. */
	public var typeTitle(default, null):Null<String>;
	/** The file name after the first "_"; a label without "_" that is no type, whole. */
	public var name(default, null):String;
	public var label(default, null):String;

	public function new(label:String) {
		this.label = label;
		var at = label.indexOf("_");
		// A file named after a title alone ("Видео") is listed by its type alone.
		typeTitle = MediaTypes.titleOf(at < 0 ? label : label.substr(0, at));
		name = at < 0 ? (typeTitle != null ? "" : label) : label.substr(at + 1);
	}

	/**
		The labels of a "UsersFiles" value, joined by ";". An empty value is
		an empty folder; empty labels in a longer list stay, as files shown
		without a name.
	**/
	public static function parseList(value:String):Array<FileEntry> {
		if (value == "")
			return [];
		return [for (label in value.split(";")) new FileEntry(label)];
	}
}
