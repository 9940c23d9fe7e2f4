package ui;

import flash.display.Sprite;

/** The pages of a logged-in user, one per tab. */
class Workspace extends Sprite {
	public static inline var PROFILE = 0;
	public static inline var TEST = 1;
	public static inline var RESULTS = 2;
	public static inline var MEDIA = 3;
	public static inline var FILES = 4;
	public static inline var USERS = 5;

	static inline var PAGE_Y = 56;

	public var tabs(default, null):Tabs;
	public var profile(default, null):ProfilePanel;
	public var test(default, null):TestPanel;
	public var results(default, null):ResultsPanel;
	public var media(default, null):MediaPanel;
	public var files(default, null):FilesPanel;
	public var users(default, null):UsersPanel;

	var pages:Array<Sprite>;

	public function new(width:Float, quiz:Quiz, mediaItems:Array<MediaItem>, actions:ShellActions) {
		super();
		tabs = new Tabs([
			Texts.TAB_PROFILE,
			Texts.TAB_TEST,
			Texts.TAB_RESULTS,
			Texts.TAB_MEDIA,
			Texts.TAB_FILES,
			Texts.TAB_USERS
		], width, actions.selectPage, 13);
		addChild(tabs);
		profile = new ProfilePanel(width, actions.logOut, actions.changePassword);
		test = new TestPanel(quiz, width, actions.finishTest, actions.saveReport, actions.printReport);
		results = new ResultsPanel(width, actions.refreshResults);
		media = new MediaPanel(mediaItems, width, actions.openMedia, actions.saveMedia, actions.saveAllMedia);
		files = new FilesPanel(width, actions.refreshFiles);
		users = new UsersPanel(width, actions.refreshUsers, actions.removeUser);
		pages = [profile, test, results, media, files, users];
		for (p in pages) {
			p.y = PAGE_Y;
			addChild(p);
		}
		showPage(PROFILE);
	}

	public function showPage(index:Int):Void {
		tabs.select(index);
		for (i in 0...pages.length)
			pages[i].visible = i == index;
	}
}
